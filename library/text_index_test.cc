// SPDX-License-Identifier: MIT
#include "library/text_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/sql_database.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/library_schema.h"
#include "library/shelf_listing.h"
#include "library/testing/text_index_fixture.h"

namespace library {
namespace {

// Searches through the text index must give exactly the pages of the
// earlier statements, which read every record.
class TextIndexTest : public testing::TextIndexTest {
 protected:
  // A small library whose texts differ in ASCII case, hold Chinese words of
  // one to four characters, non-ASCII capitals and the characters a user may
  // type that mean something to LIKE or to SQL; its index built.
  void Fill() {
    Register("B1", {{"cn", "Moon River"}, {"en", "moon river"}});
    Register("B2", {{"cn", "月亮河流"}, {"en", "MOONLIGHT"}});
    Register("B3", {{"cn", "河流之歌"}});
    Register("B4", {{"cn", "100% Pure_Tea's"}, {"en", "100 PureXTea"}});
    Register("B5", {{"cn", "Ärger über"}});
    Register("B6", {{"cn", "ärger"}});
    Register("B7", {{"cn", "月"}});
    Register("B8", {{"cn", "say \"hello\" to 月亮河"}});
    Exec("update bookinfo set author='Ann Moon', keywords='河流 poems' where id='B3';"
         "update vellums set isdeleted=1 where id='B6';");
    EXPECT_FALSE(Usable());  // a new index file waits for its build
    BuildIndex();
    EXPECT_TRUE(Usable());
  }

  static bool Narrowed(const std::string& condition) {
    const auto view = SearchView("cn", condition, "", [](const std::string&) { return true; });
    return view && view->rows_sql.find("bookinfotext match") != std::string::npos;
  }
};

TEST_F(TextIndexTest, FindsWhatTheScanFinds) {
  Fill();
  const struct {
    const char* condition;
    bool narrowed;  // the index names the candidates
  } cases[] = {
      {"title like '%moon%'", true},
      {"title like '%MOON%'", true},  // LIKE folds ASCII case
      {"title like '%mo%'", false},   // too short for trigrams
      {"title like 'moon%'", true},
      {"title like '%月%'", false},
      {"title like '%河流%'", false},
      {"title like '%月亮河%'", true},
      {"keywords like '%河流 p%'", true},
      {"title like '%ÄRGER%'", true},  // but not "ärger": LIKE folds ASCII only
      {"title like '%ärger%'", true},
      {"title like '%100%% P%'", true},  // "%" typed by the user stays a wildcard
      {"title like '%0%% P%'", false},
      {"title like '%Pure_Tea%'", true},  // so does "_": "PureXTea" matches
      {"title like '%Tea''s%'", true},
      {"title like '%\"hello\"%'", true},  // quotes of the index's query language
      {"title like 'Moon%River'", true},
      {"title = 'Moon River'", true},
      {"title == 'moon river'", true},
      {"title = 'Moon'", true},
      {"title like '%'", false},
      {"title like ''", false},
      {"title not like '%moon%'", false},
      {"not title like '%moon%'", false},
      {"title <> 'Moon River'", false},
      {"(title like '%moon%' or volume = 2)", false},
      {"(title like '%moon%' or title like '%河流%')", false},
      {"(title like '%moon%' or title like '%月亮河%')", true},
      {"title like '%moon%' and not author like '%xyz%'", true},
      {"title like '%o%' and author like '%Ann Moon%'", true},
      {"(title like '%moon%' or author like '%moon%') and (title like '%river%' or author like "
       "'%river%')",
       true},
      {"(title like '%moon%' or author like '%moon%' or keywords like '%moon%' or seriestitle "
       "like '%moon%') and (title like '%r%' or author like '%r%')",
       true},
      {"description like '%D Moon%'", true},
      {"(bookinfo.title like '%moon%' or (author like '%Ann Moon%' and vellums.uid = ''))", true},
      {"vellums.uid = '' and title like '%river%'", true},
      {"volume = 2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrowed(c.condition), c.narrowed) << c.condition;
    ExpectSameAsScan(c.condition, "");
    ExpectSameAsScan(c.condition, "title desc");
  }
  ExpectSameAsScan("", "author");
}

TEST_F(TextIndexTest, KeepsInStepWithEveryWriter) {
  Fill();
  const char* searches[] = {"title like '%moon%'", "title like '%river%'",
                            "author like '%Ann Moon%'", "title like '%月亮河%'"};
  const auto expect_all = [&] {
    for (const char* condition : searches) ExpectSameAsScan(condition, "");
  };
  expect_all();
  // Our own writes take their changes into the index as they commit.
  EXPECT_EQ(Count("select count(*) from bookinfochanges;"), 0);
  EXPECT_EQ(Indexed(), 11);

  // Another program edits, adds and removes records: searches see it at once.
  Exec("update bookinfo set title='Blue River' where id='B2' and language='en';"
       "update bookinfo set author='Ann Moon' where id='B1' and language='cn';"
       "insert into bookinfo select 'B9', language, seriestitle, 'Moon over 月亮河', volume, "
       "author, country, issuer, translator, copyright, keywords, description from bookinfo "
       "where id='B1';"
       "insert into vellums(uid, id, type, parentid, createTime) values('', 'B9', 1, 'cat', "
       "'2024-01-01 00:00:00');"
       "delete from bookinfo where id='B3';");
  EXPECT_GT(Count("select count(*) from bookinfochanges;"), 0);
  expect_all();

  // The next of our writes catches the index up.
  Register("B10", {{"cn", "Moon River Again"}});
  EXPECT_EQ(Count("select count(*) from bookinfochanges;"), 0);
  EXPECT_EQ(Indexed(), 13);
  expect_all();

  Exec("update vellums set isdeleted=1 where id='B1';");
  std::vector<std::string> removed;
  ASSERT_EQ(EmptyRecycleBin("ann", &removed), LibraryStatus::kDone);
  EXPECT_EQ(Indexed(), 10);
  expect_all();
}

TEST_F(TextIndexTest, EarlierLibrariesGetTheirIndexBuilt) {
  Exec("create TABLE bookinfo(id CHAR(32) NOT NULL, language VARCHAR(2) NOT NULL,seriestitle "
       "VARCHAR(20) NOT NULL,title VARCHAR(20) NOT NULL,volume INTEGER,author VARCHAR(10) ,country "
       "VARCHAR(20),issuer VARCHAR(20) ,translator VARCHAR(10) ,copyright VARCHAR(20) ,keywords "
       "VARCHAR(50) ,description VARCHAR(200)  ,PRIMARY KEY(id, language));"
       "insert into bookinfo values('B1', 'cn', 'S', 'Moon River', 1, 'A', 'C', 'I', 'Tr', 'Co', "
       "'K', 'D');"
       "insert into bookinfo values('B2', 'cn', 'S', 'Sun', 1, 'A', 'C', 'I', 'Tr', 'Co', 'K', "
       "'D');");
  // Opening only asks for the build.
  CreateLibrary();
  EXPECT_FALSE(Usable());
  EXPECT_EQ(Indexed(), 0);
  BuildIndex();
  ExpectIndexEqualsRecords();
  EXPECT_EQ(Count("select count(*) from bookinfochanges;"), 0);
  Exec("insert into vellums(uid, id, type, parentid, createTime) values('', 'B1', 1, 'cat', "
       "'2020-01-01 00:00:00');");
  ExpectSameAsScan("title like '%moon%'", "");

  // A bookinfo made again (its triggers gone with it) by another program.
  Exec("create table saved as select * from bookinfo; drop table bookinfo;" +
       std::string(kCreateBookInfoTable) +
       "insert into bookinfo select * from saved; drop table saved;"
       "update bookinfo set title='Sun Moon' where id='B2';"
       "insert into vellums(uid, id, type, parentid, createTime) values('', 'B2', 1, 'cat', "
       "'2020-01-01 00:00:00');");
  CreateLibrary();
  EXPECT_FALSE(Usable());
  BuildIndex();
  ExpectIndexEqualsRecords();
  ExpectSameAsScan("title like '%moon%'", "");

  // An index file lost or spoilt is made again; one that cannot be made
  // leaves searches reading every record.
  const std::string index = TextIndexFile(LibraryDatabase::FilePath());
  ASSERT_EQ(std::remove(index.c_str()), 0);
  CreateLibrary();
  EXPECT_FALSE(Usable());
  BuildIndex();
  ExpectIndexEqualsRecords();
  ASSERT_EQ(std::remove(index.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(index));
  ExpectSameAsScan("title like '%moon%'", "");
  Exec("insert into bookinfo values('B3', 'cn', 'S', 'Moon Too', 1, 'A', 'C', 'I', 'Tr', 'Co', "
       "'K', 'D');"
       "insert into vellums(uid, id, type, parentid, createTime) values('', 'B3', 1, 'cat', "
       "'2020-01-01 00:00:00');");
  ExpectSameAsScan("title like '%moon%'", "");
}


// A library of `books` books of two records each, as an earlier version
// left it: its index is built from nothing on the next open.
class TextIndexBuildTest : public testing::TextIndexTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < kBooks; ++i) {
      const std::string n = std::to_string(i);
      Register("B" + n, {{"cn", "Moon " + n}, {"en", "River " + n}});
    }
    const std::string index = TextIndexFile(LibraryDatabase::FilePath());
    ASSERT_EQ(std::remove(index.c_str()), 0);
    CreateLibrary();
  }
  static constexpr int kBooks = 6;  // 12 records
};

TEST_F(TextIndexBuildTest, ChangesDuringTheBuildAreInTheFinishedIndex) {
  common::SqlDatabase db = OpenLibrary();
  const auto step = [&] { return BuildTextIndexStep(db, 2); };
  ASSERT_EQ(step(), BuildStepResult::kMore);  // the start
  ASSERT_EQ(step(), BuildStepResult::kMore);  // the first two records
  ASSERT_EQ(step(), BuildStepResult::kMore);
  // Behind the build and ahead of it: our own writes (which catch the index
  // up as they commit) and another program's (only noted in the log).
  Register("N1", {{"cn", "Moon New"}});
  Exec("update bookinfo set title='Sun 0' where id='B0' and language='cn';"
       "update bookinfo set title='Sun 5' where id='B5' and language='cn';"
       "delete from bookinfo where id='B1' and language='en';"
       "delete from bookinfo where id='B4' and language='en';"
       "insert into bookinfo select 'N2', language, seriestitle, 'Moon Other', volume, author, "
       "country, issuer, translator, copyright, keywords, description from bookinfo where "
       "id='B2';"
       "insert into vellums(uid, id, type, parentid, createTime) values('', 'N2', 1, 'cat', "
       "'2024-01-01 00:00:00');");
  ASSERT_EQ(step(), BuildStepResult::kMore);
  EXPECT_FALSE(TextIndexUsable(db));
  ExpectSameAsScan("title like '%Moon%'", "");  // meanwhile searches read every record
  Exec("update vellums set isdeleted=1 where id='B3';");
  std::vector<std::string> removed;
  ASSERT_EQ(EmptyRecycleBin("ann", &removed), LibraryStatus::kDone);
  Exec("update bookinfo set title='Moon Late' where id='N1';");
  BuildStepResult result;
  while ((result = step()) == BuildStepResult::kMore) {
  }
  ASSERT_EQ(result, BuildStepResult::kFinished);
  EXPECT_EQ(step(), BuildStepResult::kNothingToDo);
  ExpectIndexEqualsRecords();
  for (const char* condition : {"title like '%Moon%'", "title like '%Sun%'", "title like '%River%'"})
    ExpectSameAsScan(condition, "");
}

TEST_F(TextIndexBuildTest, AnInterruptedBuildGoesOnWhereItStopped) {
  {
    common::SqlDatabase db = OpenLibrary();
    ASSERT_EQ(BuildTextIndexStep(db, 4), BuildStepResult::kMore);  // the start
    ASSERT_EQ(BuildTextIndexStep(db, 4), BuildStepResult::kMore);  // 4 records
    // A batch that fails (a write error, the program killed) keeps nothing.
    EXPECT_EQ(BuildTextIndexStep(db, 4, {}, nullptr,
                                 [] { throw common::CppSQLite3Exception(SQLITE_IOERR, "disk"); }),
              BuildStepResult::kFailed);
  }
  EXPECT_EQ(Indexed(), 4);
  // Every later open sees a build under way, not a complete index.
  CreateLibrary();
  EXPECT_FALSE(Usable());
  ExpectSameAsScan("title like '%Moon%'", "");
  // The 8 records left in two batches, and the end; not a new start.
  EXPECT_EQ(BuildIndex(4), 3);
  ExpectIndexEqualsRecords();
  ExpectSameAsScan("title like '%Moon%'", "");

  // A build asked for again in the middle (another program made bookinfo
  // again) starts afresh.
  {
    common::SqlDatabase db = OpenLibrary();
    Exec("insert into bookinfochanges values(NULL, NULL);");
    ASSERT_EQ(BuildTextIndexStep(db, 4), BuildStepResult::kMore);
    ASSERT_EQ(BuildTextIndexStep(db, 4), BuildStepResult::kMore);
    Exec("insert into bookinfochanges values(NULL, NULL);");
  }
  EXPECT_EQ(BuildIndex(4), 5);  // the start, three batches, the end
  ExpectIndexEqualsRecords();
}

TEST_F(TextIndexBuildTest, ABatchTakesRecordsInWhileItHasTimeLeft) {
  common::SqlDatabase db = OpenLibrary();
  const auto hour = std::chrono::hours(1);
  ASSERT_EQ(BuildTextIndexStep(db, 5, hour), BuildStepResult::kMore);  // the start
  ASSERT_EQ(BuildTextIndexStep(db, 5, hour), BuildStepResult::kMore);  // 5, 5 and 2 records
  EXPECT_EQ(Indexed(), 2 * kBooks);
  EXPECT_FALSE(TextIndexUsable(db));
  EXPECT_EQ(BuildTextIndexStep(db, 5, hour), BuildStepResult::kFinished);
  ExpectIndexEqualsRecords();
}

}  // namespace
}  // namespace library
