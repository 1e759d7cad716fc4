// SPDX-License-Identifier: MIT
#include "library/catalogue_database.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/testing/library_fixture.h"

namespace library {
namespace {

using testing::BookHeader;

// Each case starts from SetUp, which calls CreateLibrary before the test body runs.
class CatalogueTest : public testing::LibraryTest {
 protected:
  void SetUp() override { CreateLibrary(); }

  // Adds a user catalogue of ANN and returns its id.
  std::string AddUserCatalogue(const std::string& parent, const std::string& name) {
    // The id starts empty, so AddCatalogue hands back a new UUID in it. Readonly "False" makes
    // this a user catalogue, whose chain must reach velCustom. EXPECT rather than ASSERT is used
    // because gtest's ASSERT macros only work in functions returning void.
    std::string id;
    EXPECT_EQ(AddCatalogue("ann", &id, parent, name, "False", "2024-05-06 07:08:09"),
              LibraryStatus::kDone);
    return id;
  }
};

// New ids must be lowercase canonical UUIDs. Each refused placement or name must give its own
// status.
TEST_F(CatalogueTest, AddsUserCataloguesOnlyUnderTheCustomRoot) {
  const std::string top = AddUserCatalogue("velCustom", "Novels");
  // The UUID layout is 8-4-4-4-12: 32 hex digits plus 4 hyphens, 36 characters in all. The hyphens
  // sit at indexes 8, 13, 18 and 23.
  EXPECT_EQ(top.size(), 36u);
  for (size_t i = 0; i < top.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // Digits pass because isupper is false for them. Letters must be lowercase a to f.
    EXPECT_TRUE(hyphen ? top[i] == '-' : std::isxdigit(top[i]) && !std::isupper(top[i])) << top;
  }
  EXPECT_NE(top, CatalogueDatabase::NewId());
  const std::string nested = AddUserCatalogue(top, "Old");
  // Registering B1 creates the catalogue "store" used as a parent below. Its chain leads to
  // velSystem, not to velCustom.
  ASSERT_EQ(RegisterBook("ann", BookHeader("B1", "store", {{"cn", "T"}}), "", "Store"),
            LibraryStatus::kDone);

  // Every case uses readonly "False" and an empty create_time. Each is refused only for its place,
  // its name or an unknown parent.
  const struct {
    const char* parent;
    const char* name;
    LibraryStatus result;
  } cases[] = {
      {"velCustom", "Novels", LibraryStatus::kNotAllowed},  // the name is taken under that parent
      {"velCustom", "", LibraryStatus::kNotAllowed},        // a user catalogue needs a name
      {"store", "X", LibraryStatus::kNotAllowed},           // the chain ends in velSystem
      {"velRecent", "X", LibraryStatus::kNotAllowed},
      {"velRecycle", "X", LibraryStatus::kNotAllowed},
      {"velUnread", "X", LibraryStatus::kNotAllowed},
      {"missing", "X", LibraryStatus::kNoCatalogue},
  };
  // A fresh empty id per case keeps an id clash from being the cause of a refusal.
  for (const auto& c : cases) {
    std::string id;
    EXPECT_EQ(AddCatalogue("ann", &id, c.parent, c.name, "False", ""), c.result) << c.parent;
  }
  // The id passed in is already the "Old" row's. The call is refused even under a valid parent and
  // with an unused name.
  std::string same = nested;
  EXPECT_EQ(AddCatalogue("ann", &same, top, "Other", "False", ""),
            LibraryStatus::kNotAllowed);  // id taken
  // The create_time given by AddUserCatalogue is stored as passed, and the columns come back
  // joined by '|'.
  EXPECT_EQ(Rows("select name, parentid, readonly, createTime from vellums where id='" + nested +
                 "';"),
            std::vector<std::string>{"Old|" + top + "|False|2024-05-06 07:08:09"});
  // User ids are upper-cased, so "ANN" finds the catalogue created for "ann". An unknown id gives
  // "".
  EXPECT_EQ(CatalogueName("ANN", top), "Novels");
  EXPECT_EQ(CatalogueName("ANN", "missing"), "");
}

// Rows a and b are each other's parent, so neither chain reaches velCustom. The chain walk must
// stop at the repeat and refuse rather than loop.
TEST_F(CatalogueTest, ParentChainsThatLoopAreRefused) {
  Exec("insert into vellums(uid, id, type, parentid, name, readonly) values"
       "('ANN', 'a', 0, 'b', 'A', 'False'), ('ANN', 'b', 0, 'a', 'B', 'False');");
  std::string id;
  EXPECT_EQ(AddCatalogue("ann", &id, "a", "New", "False", ""), LibraryStatus::kNotAllowed);
}

// The id "cat" already has a row, but without a name. The call completes that row with name,
// readonly flag and time. Once the row is named, a second call with the same id is refused.
TEST_F(CatalogueTest, StoreCategoriesCompleteAnUnnamedRow) {
  Exec("insert into vellums(uid, id, type, parentid) values('', 'cat', 0, 'velSystem');");
  std::string id = "cat";
  EXPECT_EQ(AddCatalogue("", &id, "velSystem", "Fiction", "True", "2020-01-01 00:00:00"),
            LibraryStatus::kDone);
  EXPECT_EQ(Rows("select name, readonly, createTime from vellums where id='cat';"),
            std::vector<std::string>{"Fiction|True|2020-01-01 00:00:00"});
  EXPECT_EQ(AddCatalogue("", &id, "velSystem", "Again", "True", ""), LibraryStatus::kNotAllowed);
}

// The shared user (empty uid) owns the store rows here. The read-only rule must hold even for the
// owner. A row snapshot taken before the calls must equal one taken after them.
TEST_F(CatalogueTest, StoreCataloguesAreReadOnlyWhoeverAsks) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "store", {{"cn", "T"}}), "", "Store"),
            LibraryStatus::kDone);
  std::string sub = "sub";
  // "sub" is a read-only catalogue inside the store, made by the shared user.
  ASSERT_EQ(AddCatalogue("", &sub, "store", "Sub", "True", ""), LibraryStatus::kDone);
  const std::string mine = AddUserCatalogue("velCustom", "Mine");
  const std::string rows = "select uid, id, parentid, name from vellums order by uid, id;";
  const std::vector<std::string> before = Rows(rows);
  // With the shared user (no uid) the store's rows are the user's own rows.
  EXPECT_EQ(RenameCatalogue("", "store", "X"), LibraryStatus::kNotAllowed);
  EXPECT_EQ(ModifyCatalogue("", "sub", "X", "store", ""), LibraryStatus::kNotAllowed);
  EXPECT_EQ(MoveEntry("", "sub", "velCustom"), LibraryStatus::kNotAllowed);
  // Moving the store itself, or B1's entry out of it, is refused as well.
  EXPECT_EQ(MoveEntry("", "store", "velCustom"), LibraryStatus::kNotAllowed);
  EXPECT_EQ(MoveEntry("", "B1", "velCustom"), LibraryStatus::kNotAllowed);
  EXPECT_EQ(DeleteCatalogue("", "store"), LibraryStatus::kNotAllowed);
  EXPECT_EQ(DeleteCatalogue("", "sub"), LibraryStatus::kNotAllowed);
  // Nothing of the user's goes into the store's tree either.
  EXPECT_EQ(MoveEntry("ann", mine, "store"), LibraryStatus::kNotAllowed);
  EXPECT_EQ(ModifyCatalogue("ann", mine, "Mine", "store", ""), LibraryStatus::kNotAllowed);
  // None of the refused calls changed a single row.
  EXPECT_EQ(Rows(rows), before);
}

// B1 is a book row, and the other five are reserved ids. With parent velSystem and readonly "True"
// allowed, only the id can cause each refusal, and the table must stay unchanged.
TEST_F(CatalogueTest, ACatalogueNeverTakesABooksRowOrAReservedId) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "store", {{"cn", "T"}}), "", "Store"),
            LibraryStatus::kDone);
  const std::vector<std::string> before = Rows("select * from vellums order by id;");
  for (const char* taken : {"B1", "velSystem", "velCustom", "velUnread", "velRecent",
                            "velRecycle"}) {
    std::string id = taken;
    EXPECT_EQ(AddCatalogue("", &id, "velSystem", "X", "True", ""), LibraryStatus::kNotAllowed)
        << taken;
  }
  EXPECT_EQ(Rows("select * from vellums order by id;"), before);
}

TEST_F(CatalogueTest, RenamesMovesAndModifies) {
  const std::string a = AddUserCatalogue("velCustom", "A");
  const std::string b = AddUserCatalogue("velCustom", "B");
  const std::string a_child = AddUserCatalogue(a, "Child");
  // Sibling a under velCustom is already named "A".
  EXPECT_EQ(RenameCatalogue("ann", b, "A"), LibraryStatus::kNameUsed);
  EXPECT_EQ(RenameCatalogue("ann", "missing", "C"), LibraryStatus::kNothingDone);
  // Lookups are filtered by the upper-cased user, so BOB does not see ANN's catalogue and nothing
  // is done.
  EXPECT_EQ(RenameCatalogue("bob", b, "C"), LibraryStatus::kNothingDone);  // not BOB's
  EXPECT_EQ(RenameCatalogue("ann", b, "C"), LibraryStatus::kDone);
  EXPECT_EQ(CatalogueName("ann", b), "C");

  // IsSelfOrAncestor starts at the target itself, so moving a under a matches at once.
  EXPECT_EQ(MoveEntry("ann", a, a), LibraryStatus::kNotAllowed);
  // a_child's parent is a, so the walk from a_child reaches a and the move is refused.
  EXPECT_EQ(MoveEntry("ann", a, a_child), LibraryStatus::kNotAllowed);
  EXPECT_EQ(ModifyCatalogue("ann", a, "A2", a_child, ""), LibraryStatus::kNotAllowed);
  // AddEntry checks that the target exists before checking ancestry.
  EXPECT_EQ(MoveEntry("ann", a, "missing"), LibraryStatus::kNoCatalogue);
  EXPECT_EQ(MoveEntry("ann", a, b), LibraryStatus::kDone);
  // Unlike MoveEntry, ModifyCatalogue answers kNoCatalogue for velCustom as the new parent, so
  // a_child stays under a.
  EXPECT_EQ(ModifyCatalogue("ann", a_child, "Top", "velCustom", ""), LibraryStatus::kNoCatalogue);
  EXPECT_EQ(ModifyCatalogue("ann", a_child, "Loose", b, "2001-02-03 04:05:06"),
            LibraryStatus::kDone);
  // Rows are ordered by name: a "A" now under b, b renamed "C" still under velCustom, and a_child
  // renamed "Loose" and moved under b.
  EXPECT_EQ(Rows("select id, name, parentid from vellums where uid='ANN' order by name;"),
            (std::vector<std::string>{a + "|A|" + b, b + "|C|velCustom",
                                      a_child + "|Loose|" + b}));
}

TEST_F(CatalogueTest, DeletesTheUsersTreeAndNothingElse) {
  const std::string top = AddUserCatalogue("velCustom", "Top");
  const std::string middle = AddUserCatalogue(top, "Middle");
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "store", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // ANN's entry and reading record sit inside the tree, so deleting it must remove both.
  ASSERT_EQ(AddBookToCatalogue("ann", "B1", middle), LibraryStatus::kDone);
  ASSERT_EQ(MarkBookRead("ann", "B1"), LibraryStatus::kDone);
  // loop1 and loop2 hang under middle, and top is re-parented to loop2. This forms the cycle top,
  // middle, loop1, loop2, top. BOB's row under middle belongs to another user and must survive.
  Exec("insert into vellums(uid, id, type, parentid, readonly) values"
       "('ANN', 'loop1', 0, '" + middle + "', 'False'), ('ANN', 'loop2', 0, 'loop1', 'False');"
       "update vellums set parentid='loop2' where id='" + top + "';"  // the tree loops
       "insert into vellums(uid, id, type, parentid, readonly) values('BOB', 'theirs', 0, '" +
       middle + "', 'False');");
  // Deleting must end despite the cycle.
  EXPECT_EQ(DeleteCatalogue("ann", top), LibraryStatus::kDone);
  // Every ANN row is gone, including ANN's B1 entry. Shared rows show an empty uid before the '|'.
  EXPECT_EQ(Rows("select uid, id from vellums order by uid, id;"),
            (std::vector<std::string>{"|B1", "|store", "BOB|theirs"}));
  // Reading records go with the tree, while the book record stays.
  EXPECT_EQ(Count("select count(*) from veluser;"), 0);
  EXPECT_EQ(Count("select count(*) from bookinfo;"), 1);
}

TEST_F(CatalogueTest, ListsTheTreeLineByLine) {
  // Rows cover several cases: a name needing XML escaping, an empty name, a deleted row, a row
  // with an empty parent, and another user's row.
  Exec("insert into vellums(uid, id, type, parentid, name, readonly, createTime) values"
       "('', 'cat', 0, 'velSystem', 'Fiction & \"More\"', 'True', '2020-01-01 00:00:00'),"
       "('', 'sub', 0, 'cat', '', 'True', 't2'),"
       "('ANN', 'mine', 0, 'velCustom', 'Mine', 'False', 't3'),"
       "('ANN', 'gone', 0, 'velCustom', 'Gone', 'False', 't4'),"
       "('ANN', 'loose', 0, '', 'Loose', 'False', 't5'),"
       "('BOB', 'bobs', 0, 'velCustom', 'Bob', 'False', 't6');"
       "update vellums set isdeleted=1 where id='gone';");
  std::string xml;
  ASSERT_EQ(ListCatalogues("ann", "", true, &xml), CatalogueListStatus::kListed);
  // Reserved catalogues come in a fixed order. The unnamed "sub" is labelled by its id, and & and
  // " are escaped. "gone" (deleted) and BOB's row are left out, and "loose" with its empty parent
  // appears under velRecent. Elements without children self-close.
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "<Catalogue id=\"velSystem\" label=\"\" readonly=\"True\" createTime=\"\">\r\n"
            "<Catalogue id=\"cat\" label=\"Fiction &amp; &quot;More&quot;\" readonly=\"True\" "
            "createTime=\"2020-01-01 00:00:00\">\r\n"
            "<Catalogue id=\"sub\" label=\"sub\" readonly=\"True\" createTime=\"t2\"/>\r\n"
            "</Catalogue>\r\n"
            "</Catalogue>\r\n"
            "<Catalogue id=\"velCustom\" label=\"\" readonly=\"True\" createTime=\"\">\r\n"
            "<Catalogue id=\"mine\" label=\"Mine\" readonly=\"False\" createTime=\"t3\"/>\r\n"
            "</Catalogue>\r\n"
            "<Catalogue id=\"velUnread\" label=\"\" readonly=\"True\" createTime=\"\"/>\r\n"
            "<Catalogue id=\"velRecent\" label=\"\" readonly=\"True\" createTime=\"\">\r\n"
            "<Catalogue id=\"loose\" label=\"Loose\" readonly=\"False\" createTime=\"t5\"/>\r\n"
            "</Catalogue>\r\n"
            "<Catalogue id=\"velRecycle\" label=\"\" readonly=\"True\" createTime=\"\"/>\r\n"
            "</root>\r\n");

  // Non-recursive listing gives only direct children. "cat" self-closes and "sub" is omitted.
  ASSERT_EQ(ListCatalogues("", "velSystem", false, &xml), CatalogueListStatus::kListed);
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "<Catalogue id=\"cat\" label=\"Fiction &amp; &quot;More&quot;\" readonly=\"True\" "
            "createTime=\"2020-01-01 00:00:00\"/>\r\n"
            "</root>\r\n");
}

TEST_F(CatalogueTest, ListingSurvivesLoopsAndDepth) {
  // A chain 300 levels deep under velCustom, and two rows that are each
  // other's parent.
  std::string sql = "insert into vellums(uid, id, type, parentid, name, readonly) values"
                    "('ANN', 'x', 0, 'y', 'X', 'False'), ('ANN', 'y', 0, 'x', 'Y', 'False')";
  // Each row's parent is the previous row: d0 under velCustom, d1 under d0, and so on down to
  // d299.
  std::string parent = "velCustom";
  for (int i = 0; i < 300; ++i) {
    const std::string id = "d" + std::to_string(i);
    sql += ",('ANN', '" + id + "', 0, '" + parent + "', '" + id + "', 'False')";
    parent = id;
  }
  Exec(sql + ";");
  std::string xml;
  ASSERT_EQ(ListCatalogues("ann", "", true, &xml), CatalogueListStatus::kListed);
  // The deepest row, 300 levels down, still appears in the full listing.
  EXPECT_NE(xml.find("<Catalogue id=\"d299\" label=\"d299\" readonly=\"False\" createTime=\"\"/>"),
            std::string::npos);
  // Listing from x shows its child y and y's child x once, as a leaf, then stops at the repeat.
  ASSERT_EQ(ListCatalogues("ann", "x", true, &xml), CatalogueListStatus::kListed);
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "<Catalogue id=\"y\" label=\"Y\" readonly=\"False\" createTime=\"\">\r\n"
            "<Catalogue id=\"x\" label=\"X\" readonly=\"False\" createTime=\"\"/>\r\n"
            "</Catalogue>\r\n"
            "</root>\r\n");
  // Deleting d0 removes all 300 chain rows, leaving only x and y.
  EXPECT_EQ(DeleteCatalogue("ann", "d0"), LibraryStatus::kDone);
  EXPECT_EQ(Count("select count(*) from vellums;"), 2);
}

TEST_F(CatalogueTest, RecycleBinRestoresAndEmpties) {
  for (const char* id : {"B1", "B2", "B3"}) {
    ASSERT_EQ(RegisterBook("", BookHeader(id, "store", {{"cn", id}}), "", ""),
              LibraryStatus::kDone);
  }
  // ANN's own B1 entry and catalogue oldcat are already in the recycle bin, and ANN has a veluser
  // row for B1.
  Exec("insert into vellums(uid, id, type, parentid, isdeleted) values('ANN', 'B1', 1, "
       "'velCustom', 1), ('ANN', 'oldcat', 0, 'velCustom', 1);"
       "insert into veluser values('ANN', 'B1', 1, 0, 1, 'x');");
  // Deleting from velSystem sends the shared entry to the recycle bin, here done by a different
  // user.
  ASSERT_EQ(DeleteBook("bob", "B1", "velSystem"),
            LibraryStatus::kDone);  // BOB deletes the shared entry
  ASSERT_EQ(DeleteBook("bob", "B2", "velSystem"), LibraryStatus::kDone);

  // Restoring clears rows of ANN and shared rows alike, so BOB's deletion of B2 is undone. This
  // leaves ANN's B1, oldcat and shared B1: three rows.
  EXPECT_EQ(RestoreFromRecycleBin("ann", "B2"), LibraryStatus::kDone);
  EXPECT_EQ(Count("select count(*) from vellums where isdeleted=1;"), 3);
  std::vector<std::string> removed;
  ASSERT_EQ(EmptyRecycleBin("ann", &removed), LibraryStatus::kDone);
  // B1 has two deleted rows but is reported once. oldcat is a catalogue, not a book, so it stays
  // deleted.
  EXPECT_EQ(removed, std::vector<std::string>{"B1"});
  EXPECT_EQ(Rows("select uid, id from vellums where isdeleted=1;"),
            std::vector<std::string>{"ANN|oldcat"});
  EXPECT_EQ(Count("select count(*) from bookinfo where id='B1';"), 0);

  ASSERT_EQ(DeleteBook("bob", "B3", "velSystem"), LibraryStatus::kDone);
  // An empty id restores everything of ANN's and every shared entry: oldcat and the shared B3.
  EXPECT_EQ(RestoreFromRecycleBin("ann", ""),
            LibraryStatus::kDone);  // restores BOB's deletion of a shared entry
  EXPECT_EQ(Rows("select uid, id from vellums where isdeleted=1;"), std::vector<std::string>{});
}

}  // namespace
}  // namespace library
