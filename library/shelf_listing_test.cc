// SPDX-License-Identifier: MIT
#include "library/shelf_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sql_database.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/testing/library_fixture.h"
#include "library/testing/literal_listing.h"

namespace library {
namespace {

using testing::BookHeader;

// Cuts out the searchinfo element from its opening tag through "/>", so tests compare count,
// pagecount and page without the records.
std::string SearchInfo(const std::string& xml) {
  const size_t start = xml.find("<searchinfo");
  return xml.substr(start, xml.find("/>", start) + 2 - start);
}

// Each record element opens with "<bookinfo " followed by attributes, so counting those openings
// counts the records on a page; searching again from at + 1 steps past each match.
int Records(const std::string& xml) {
  int records = 0;
  for (size_t at = xml.find("<bookinfo "); at != std::string::npos;
       at = xml.find("<bookinfo ", at + 1)) {
    ++records;
  }
  return records;
}

class ShelfListingTest : public testing::LibraryTest {
 protected:
  // Registers one book entry in `catalogue` with one record per (language, text) pair; the layout
  // test shows the text as the title and, with a prefix, in the series title, author and
  // description.
  void Register(const std::string& id, const std::string& catalogue,
                const std::vector<std::pair<std::string, std::string>>& records) {
    ASSERT_EQ(RegisterBook("", BookHeader(id, catalogue, records), "", ""), LibraryStatus::kDone);
  }
};

// The exact bytes of a page: the declaration, CRLF after every element, and id and language as
// attributes; text that is already escaped passes through unchanged rather than being escaped
// twice.
TEST_F(ShelfListingTest, WritesThePageLayout) {
  Register("B1", "cat", {{"cn", "Tom &amp; &lt;Jerry&gt;"}, {"en", "English"}});
  std::string xml;
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>\r\n"
            "<BookList>\r\n"
            "<bookinfo id=\"B1\" language=\"cn\">\r\n"
            "<seriestitle>S Tom &amp; &lt;Jerry&gt;</seriestitle>\r\n"
            "<title>Tom &amp; &lt;Jerry&gt;</title>\r\n"
            "<volume>2</volume>\r\n"
            "<country>C</country>\r\n"
            "<author>A Tom &amp; &lt;Jerry&gt;</author>\r\n"
            "<issuer>I</issuer>\r\n"
            "<translator>Tr</translator>\r\n"
            "<copyright>Co</copyright>\r\n"
            "<description>D Tom &amp; &lt;Jerry&gt;</description>\r\n"
            "<keywords>K</keywords>\r\n"
            "</bookinfo>\r\n"
            "</BookList>\r\n"
            "</root>\r\n");
  // A NULL column and an empty one both come out as self-closed elements.
  Exec("update bookinfo set author=NULL, keywords='' where language='cn';");
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_NE(xml.find("<author/>\r\n<issuer>I</issuer>"), std::string::npos);
  EXPECT_NE(xml.find("<keywords/>\r\n</bookinfo>"), std::string::npos);

  // An empty catalogue has count 0 and pagecount 0 but still reports the page asked for, and
  // BookList is self-closed.
  ASSERT_EQ(ListShelf("ann", "empty", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "<searchinfo count=\"0\" pagecount=\"0\" page=\"1\"/>\r\n"
            "<BookList/>\r\n"
            "</root>\r\n");
}

// 21 books at 10 per page give pagecount 21 / 10 + 1 = 3; page 3 holds the single book left after
// 20, and page 4 lies past the end, keeping searchinfo with no records.
TEST_F(ShelfListingTest, PagesThroughACatalogue) {
  for (int i = 0; i < 21; ++i) Register("B" + std::to_string(100 + i), "cat", {{"cn", "T"}});
  const struct {
    int page;
    const char* info;
    int records;
  } cases[] = {
      {1, "<searchinfo count=\"21\" pagecount=\"3\" page=\"1\"/>", 10},
      {3, "<searchinfo count=\"21\" pagecount=\"3\" page=\"3\"/>", 1},
      {4, "<searchinfo count=\"21\" pagecount=\"3\" page=\"4\"/>", 0},
  };
  for (const auto& c : cases) {
    std::string xml;
    ASSERT_EQ(ListShelf("", "cat", "cn", 10, c.page, &xml), LibraryStatus::kDone);
    EXPECT_EQ(SearchInfo(xml), c.info);
    EXPECT_EQ(Records(xml), c.records);
  }
  std::string xml = "untouched";
  // A page size of 0, a page of 0 and an empty catalogue are each refused without touching the
  // output string.
  EXPECT_EQ(ListShelf("", "cat", "cn", 0, 1, &xml), LibraryStatus::kDatabaseError);
  EXPECT_EQ(ListShelf("", "cat", "cn", 10, 0, &xml), LibraryStatus::kDatabaseError);
  EXPECT_EQ(ListShelf("", "", "cn", 10, 1, &xml), LibraryStatus::kDatabaseError);
  EXPECT_EQ(xml, "untouched");
  // Pages far beyond the end, and page sizes whose offset overflows an int.
  ASSERT_EQ(ListShelf("", "cat", "cn", 2147483647, 2, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"21\" pagecount=\"1\" page=\"2\"/>");
  ASSERT_EQ(ListShelf("", "cat", "cn", 2147483647, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(Records(xml), 21);
}

// B1 has cn and en records and B2 only en: the cn catalogue counts one book, and ann's unread en
// shelf counts both.
TEST_F(ShelfListingTest, ShowsEachLanguageAndReadingState) {
  Register("B1", "cat", {{"cn", "One"}, {"en", "Uno"}});
  Register("B2", "cat", {{"en", "Dos"}});
  std::string xml;
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>");
  ASSERT_EQ(ListShelf("ann", "velUnread", "en", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"2\" pagecount=\"1\" page=\"1\"/>");

  // The book is marked read as "Ann" and listed as "ANN" and "ann" with the same result, so the
  // user is matched regardless of case here.
  ASSERT_EQ(MarkBookRead("Ann", "B2"), LibraryStatus::kDone);
  ASSERT_EQ(ListShelf("ANN", "velUnread", "en", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>");
  EXPECT_NE(xml.find("id=\"B1\""), std::string::npos);
  // Every earlier reading time is pushed back before B1 is marked read, making B1 the latest;
  // velRecent orders by lastreadtime descending, so at one book per page (pagecount 2) page 1
  // shows B1.
  Exec("update veluser set lastreadtime='2000-01-01 00:00:00';");
  ASSERT_EQ(MarkBookRead("ann", "B1"), LibraryStatus::kDone);
  ASSERT_EQ(ListShelf("ann", "velRecent", "en", 1, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"2\" pagecount=\"2\" page=\"1\"/>");
  EXPECT_NE(xml.find("id=\"B1\""), std::string::npos);
  // Another user still has both unread.
  ASSERT_EQ(ListShelf("bob", "velUnread", "en", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(Records(xml), 2);
}

// Only the cn record titled "O'Brien" contains "O'Bri"; B2's cn title "Other" does not.
TEST_F(ShelfListingTest, SearchesWithoutLettingTheTextIntoSql) {
  Register("B1", "cat", {{"cn", "O'Brien"}, {"en", "O'Brien en"}});
  Register("B2", "cat", {{"cn", "Other"}});
  std::string xml;
  ASSERT_EQ(SearchBooks("ann", "cn", *SimpleSearchCondition("title", "O'Bri"), "", 10, 1, &xml),
            LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>");
  // Descending by title puts "Other" before "O'Brien" because 't' sorts after the quote character.
  ASSERT_EQ(SearchBooks("ann", "cn", "", "title desc", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_LT(xml.find("id=\"B2\""), xml.find("id=\"B1\""));
  // An OR stays inside the search's language and recycle-bin filter.
  Exec("update vellums set isdeleted=1 where id='B2';");
  ASSERT_EQ(SearchBooks("ann", "cn", "title='x' or author like '%'", "", 10, 1, &xml),
            LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>");

  // Stacked statements, unbalanced quotes, subqueries, unknown columns and bare id are each
  // refused as kDatabaseError; the final count shows both vellum rows survived.
  for (const char* condition :
       {"1=1; drop table vellum", "title = 'a'; drop table vellum; --", "title = 'unbalanced",
        "title in (select uid from veluser)", "nosuchcolumn = 1", "id = 'B1'"}) {
    EXPECT_EQ(SearchBooks("ann", "cn", condition, "title", 10, 1, &xml),
              LibraryStatus::kDatabaseError)
        << condition;
  }
  // An unknown order column is refused even beside a valid condition, and an empty condition with
  // an empty order is refused too.
  EXPECT_EQ(SearchBooks("ann", "cn", "title like '%'", "nosuchcolumn", 10, 1, &xml),
            LibraryStatus::kDatabaseError);
  EXPECT_EQ(SearchBooks("ann", "cn", "", "", 10, 1, &xml), LibraryStatus::kDatabaseError);
  EXPECT_EQ(Count("select count(*) from vellum;"), 2);
}

// A library where the views join records twice, hold deleted and unread
// entries, and have books in one language only; every page must come out
// exactly as the statements of earlier versions give it.
TEST_F(ShelfListingTest, MatchesTheEarlierStatementsPageForPage) {
  // Since 37 and 40 share no factor, (i * 37) % 40 visits each of the 40 ids once, in a scrambled
  // order; every fourth book has only a cn record, and createTime seconds repeat every 7 books, so
  // many entries tie on time and their order falls back to id.
  for (int i = 0; i < 40; ++i) {
    const std::string id = "B" + std::to_string(100 + (i * 37) % 40);
    const std::string catalogue = i % 3 ? "c1" : "c2";
    if (i % 4 == 0) {
      Register(id, catalogue, {{"cn", "cn " + std::to_string(i)}});
    } else {
      Register(id, catalogue, {{"cn", "cn " + std::to_string(i)}, {"en", "en " + std::to_string(i)}});
    }
    Exec("update vellums set createTime='2024-01-01 00:00:" + std::to_string(10 + i % 7) +
         "' where id='" + id + "';");
  }
  // Adds ANN entries for every second shared entry, filed under velCustom, c1 or mine, so c1 lists
  // some books twice; sends every fifth entry to the recycle bin; and adds ANN reading records,
  // read and unread, for some books.
  Exec("insert into vellums(uid, id, type, parentid, createTime) select 'ANN', id, 1, "
       "case when rowid % 3 = 0 then 'velCustom' when rowid % 3 = 1 then 'c1' else 'mine' end, "
       "createTime from vellums where uid='' and type=1 and rowid % 2 = 0;"
       "update vellums set isdeleted=1 where rowid % 5 = 0;"
       "insert into veluser select 'ANN', id, 1, 0, rowid % 7 = 0, '2024-02-02 00:00:' || "
       "(10 + rowid % 50) from vellum where rowid % 4 = 1;"
       "insert into veluser select 'ANN', id, 0, 0, 0, '2024-03-03 00:00:00' from vellum where "
       "rowid % 4 = 2;");

  // A connection of its own, for building the expected pages from the literal statements.
  common::SqlDatabase db;
  db.open(LibraryDatabase::FilePath());
  const struct {
    const char* catalogue;  // empty: a search
    const char* condition;
    const char* order;
  } views[] = {
      {"c1", "", ""},          {"c2", "", ""},           {"mine", "", ""},
      {"velCustom", "", ""},   {"velUnread", "", ""},    {"velRecent", "", ""},
      {"velRecycle", "", ""},  {"", "title like '%1%'", "title"},
      {"", "", "author desc"}, {"", "volume = 2 and not title like 'cn 2%'", "title asc"},
      {"", "vellums.parentid = 'c1' and title like 'cn%'", "title"},
      // Searches on the owner and the records, and on the owner alone.
      {"", "vellums.uid = '' AND ((title like '%1%' OR author like '%1%'))", "title"},
      {"", "uid = 'ANN' and title like 'cn%'", "title desc"},
      {"", "vellums.uid = ''", "title desc"},
  };
  // Each view, in both languages, at page sizes 3 and 100, is checked page by page up to 40 /
  // page_size + 2 (15 pages at size 3, 2 at size 100), so pages past the end are compared as well;
  // every page must equal the expected one byte for byte.
  for (const auto& view : views) {
    for (const char* language : {"cn", "en"}) {
      const std::string from =
          *view.catalogue
              ? testing::LiteralCatalogueFrom("ANN", view.catalogue, language)
              : testing::LiteralSearchFrom(language, view.condition, view.order);
      for (int page_size : {3, 100}) {
        for (int page = 1; page <= 40 / page_size + 2; ++page) {
          std::string expected, actual;
          ASSERT_EQ(testing::LiteralListing(db, from, page_size, page, &expected), 1) << from;
          const LibraryStatus result =
              *view.catalogue ? ListShelf("ann", view.catalogue, language, page_size, page, &actual)
                              : SearchBooks("ann", language, view.condition, view.order, page_size,
                                            page, &actual);
          ASSERT_EQ(result, LibraryStatus::kDone);
          ASSERT_EQ(actual, expected) << from << " size " << page_size << " page " << page;
        }
      }
    }
  }

  // A reading record without a book id hides every book from the unread shelf.
  Exec("insert into veluser(uid, id, isread) values('ANN', NULL, 1);");
  std::string expected, actual;
  ASSERT_EQ(testing::LiteralListing(db, testing::LiteralCatalogueFrom("ANN", "velUnread", "cn"),
                                    10, 1, &expected),
            1);
  ASSERT_EQ(ListShelf("ann", "velUnread", "cn", 10, 1, &actual), LibraryStatus::kDone);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(SearchInfo(actual), "<searchinfo count=\"0\" pagecount=\"0\" page=\"1\"/>");
}

// The same view is listed twice before and after each write, so a listing that may have come from
// the cache must still see writes made through the library and through a separate connection.
TEST_F(ShelfListingTest, SeesEveryWriteWhoeverMakesIt) {
  Register("B1", "cat", {{"cn", "One"}});
  std::string xml;
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  Register("B2", "cat", {{"cn", "Two"}});
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"2\" pagecount=\"1\" page=\"1\"/>");
  // A connection of its own, as another program would write.
  Exec("update vellums set isdeleted=1 where id='B1';");
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_EQ(SearchInfo(xml), "<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>");
  // A title change leaves the rows of the view as they were, yet the page shows it, because
  // WriteListing reads each record on the page afresh by id.
  Exec("update bookinfo set title='Changed' where id='B2';");
  ASSERT_EQ(ListShelf("ann", "cat", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_NE(xml.find("<title>Changed</title>"), std::string::npos);
}

}  // namespace
}  // namespace library
