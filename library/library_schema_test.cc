// SPDX-License-Identifier: MIT
#include "library/library_schema.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/testing/library_fixture.h"

namespace library {
namespace {

using testing::BookHeader;

// The text SQLite keeps for a create statement: its first two words in
// capitals, without the final ";".
std::string Stored(std::string statement) {
  // Both trailing semicolons and spaces go, so "…varchar(500));" keeps its last ")" and the loop
  // stops there.
  while (!statement.empty() && (statement.back() == ';' || statement.back() == ' '))
    statement.pop_back();
  // Only characters before the second space are raised, so "create TABLE bookinfo(id …" becomes
  // "CREATE TABLE bookinfo(id …" while column names keep their case.
  for (size_t i = 0, words = 0; i < statement.size() && words < 2; ++i) {
    if (statement[i] == ' ') ++words;
    else statement[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(statement[i])));
  }
  return statement;
}

class LibrarySchemaTest : public testing::LibraryTest {
 protected:
  // Objects come back as "type|name", sorted so that the comparison does not depend on the order
  // in which they were created.
  std::vector<std::string> Schema() {
    return Rows("select type, name from sqlite_master order by type, name;");
  }
};

// 22 objects: five tables, three triggers, the ten named indexes, and the four automatic indexes
// SQLite makes for the primary keys of bookinfo, vellum, vellums and veluser. The change log has
// no key and so no automatic index.
const std::vector<std::string> kFullSchema = {
    "index|ibookinfolanguage",
    "index|iisdeleted",      "index|iparentid",      "index|itype",
    "index|ivellumsdeleted", "index|ivellumsid",     "index|ivellumsparent",
    "index|ivellumsunread",  "index|iveluserid",     "index|iveluserrecent",
    "index|sqlite_autoindex_bookinfo_1", "index|sqlite_autoindex_vellum_1",
    "index|sqlite_autoindex_vellums_1",  "index|sqlite_autoindex_veluser_1",
    "table|bookinfo",       "table|bookinfochanges", "table|vellum",
    "table|vellums",        "table|veluser",
    "trigger|bookinfochangeddelete", "trigger|bookinfochangedinsert",
    "trigger|bookinfochangedupdate"};

TEST_F(LibrarySchemaTest, CreatesEveryTableAsEarlierVersionsDid) {
  std::string location;
  // There is no book "none", so the call reports kNothingDone, but opening the library for it has
  // already built the whole schema.
  EXPECT_EQ(BookLocation("", "none", &location), LibraryStatus::kNothingDone);
  EXPECT_EQ(Schema(), kFullSchema);
  // These three constants are single statements, so each stored text must equal its constant
  // passed through Stored, listed by name.
  EXPECT_EQ(Rows("select sql from sqlite_master where name in ('bookinfo', 'vellum', 'veluser') "
                 "order by name;"),
            (std::vector<std::string>{Stored(kCreateBookInfoTable), Stored(kCreateVellumTable),
                                      Stored(kCreateVelUserTable)}));
  // vellums's constant is four statements, each stored on its own; ordering by rowid gives them in
  // the order they were made.
  EXPECT_EQ(Rows("select sql from sqlite_master where name in ('vellums', 'itype', 'iparentid', "
                 "'iisdeleted') order by rowid;"),
            (std::vector<std::string>{
                "CREATE TABLE vellums(uid char(200) NOT NULL, id char(32) NOT NULL, type int NOT "
                "NULL, parentid char(32), name char(20), readonly char(5) NOT NULL DEFAULT "
                "'True', isdeleted int NOT NULL DEFAULT 0, createTime char(20), PRIMARY KEY(uid, "
                "id))",
                "CREATE INDEX itype on vellums(type)", "CREATE INDEX iparentid on vellums(parentid)",
                "CREATE INDEX iisdeleted on vellums(isdeleted)"}));
}

TEST_F(LibrarySchemaTest, RepairsMissingTablesOneByOne) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat", {{"cn", "T"}}), "", ""), LibraryStatus::kDone);
  ASSERT_EQ(MarkBookRead("ann", "B1"), LibraryStatus::kDone);
  // Dropping two tables makes the single-statement check fail, so the next operation falls back to
  // the per-table probes and recreates just these two.
  Exec("drop table vellum; drop table vellums;");
  ASSERT_EQ(MarkBookRead("ann", "B1"), LibraryStatus::kDone);
  EXPECT_EQ(Schema(), kFullSchema);
  // Recreated tables start empty; the rows of the untouched tables survive.
  EXPECT_EQ(Count("select count(*) from vellum;") + Count("select count(*) from vellums;"), 0);
  EXPECT_EQ(Count("select count(*) from bookinfo;"), 1);
  EXPECT_EQ(Count("select count(*) from veluser;"), 1);
}

TEST_F(LibrarySchemaTest, WorksOnAFileOfAnEarlierVersion) {
  // A file as an earlier version left it: the four original tables and one book, but no lookup
  // indexes, change log or triggers.
  Exec(std::string(kCreateBookInfoTable) + kCreateVellumTable + kCreateVellumsTable +
       kCreateVelUserTable +
       "insert into vellums(uid, id, type, parentid, createTime) values('', 'B1', 1, 'cat', "
       "'2020-01-01 00:00:00');"
       "insert into vellum values('B1', '1.0', 'cn', 'a.vellum');"
       "insert into bookinfo values('B1', 'cn', 'S', 'T', 1, 'A', 'C', 'I', 'Tr', 'Co', 'K', 'D');");
  std::string xml;
  // The book entered for the empty user still counts on ann's shelf, and the open has added every
  // missing index, the log and the triggers.
  ASSERT_EQ(ListShelf("ann", "velUnread", "cn", 10, 1, &xml), LibraryStatus::kDone);
  EXPECT_NE(xml.find("<searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/>"), std::string::npos);
  EXPECT_EQ(Schema(), kFullSchema);
}

}  // namespace
}  // namespace library
