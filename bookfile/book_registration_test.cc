// SPDX-License-Identifier: MIT
#include "bookfile/book_registration.h"

#include <gtest/gtest.h>

#include "bookfile/cover_image.h"
#include "library/testing/library_rows.h"
#include "bookfile/testing/sample_book.h"
#include "library/library.h"
#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

using platform::testing::ScopedHome;
using library::testing::LibraryRows;
using testing::SampleBook;
using testing::WriteSampleBook;
using Rows = std::vector<std::string>;

// Each test gets its own home folder; the program directory is that home itself, so books written
// under it are recorded relative to it.
class BookRegistrationTest : public ::testing::Test {
 protected:
  // Declared before folders_ so that it is constructed first and its path is ready for the
  // folders.
  ScopedHome home_;
  BookFolders folders_ = {home_.path(), home_.path() + "VellumFiles"};
};

// Covers a directory with and without its trailing separator, blanks around both texts, a path
// outside the directory, and a sibling folder sharing the prefix.
TEST(RecordedLocationTest, InsideTheProgramDirectoryIsRelativeAndCaseIsKept) {
  struct Case {
    const char* path;
    const char* directory;
    const char* location;
  } cases[] = {
      {"/opt/Vellum/Books/My Book.vellum", "/opt/Vellum/", "Books/My Book.vellum"},
      {"/opt/Vellum/Books/My Book.vellum", "/opt/Vellum", "Books/My Book.vellum"},
      {"  /opt/Vellum/a.vellum ", " /opt/Vellum/ ", "a.vellum"},
      {"/home/Reader/Books/A.vellum", "/opt/Vellum/", "/home/Reader/Books/A.vellum"},
      {"/opt/Vellum-old/a.vellum", "/opt/Vellum", "/opt/Vellum-old/a.vellum"},
      {"/opt/vellum/a.vellum", "/opt/Vellum/", "/opt/vellum/a.vellum"},  // another folder here
  };
  // The path is streamed so that a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(RecordedLocation(c.path, c.directory), c.location) << c.path;
}

// One sample book through the whole path: catalogues from its tree, its entry, its book row, its
// record and two of its covers.
TEST_F(BookRegistrationTest, RegistersRecordsCataloguesCoversAndLocation) {
  WriteSampleBook(home_.path() + "Books/Sample.vellum", SampleBook());
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "Books/Sample.vellum"));

  // The sample's tree gives two read-only catalogues with an empty uid: c-root under the system
  // catalogue and c-novels under it.
  EXPECT_EQ(LibraryRows("select uid, id, parentid, name, readonly from vellums where type=0 "
                        "order by id;"),
            (Rows{"|c-novels|c-root|Novels|True", "|c-root|velSystem|Store|True"}));
  // The entry hangs under c-novels, the last catalogue the tree created.
  EXPECT_EQ(LibraryRows("select uid, parentid from vellums where id='B-0001';"),
            Rows{"|c-novels"});
  // The location is relative because the file lies under the program directory.
  EXPECT_EQ(LibraryRows("select version, defaultlang, location from vellum;"),
            Rows{"1.0|cn|Books/Sample.vellum"});
  EXPECT_EQ(LibraryRows("select language, title, volume, author, issuer from bookinfo;"),
            Rows{"cn|Title B-0001|2|Author & Co|Issuer <Press>"});
  // Covers are written under the program directory, keyed by language, kind and book id.
  EXPECT_TRUE(HasCoverImage(home_.path(), "cn", "spine1", "B-0001"));
  EXPECT_TRUE(HasCoverImage(home_.path(), "cn", "backcover", "B-0001"));
}

// When the default category id already names a catalogue, RegisterHeader skips the tree, so no
// c-root appears and the existing name Fiction is kept.
TEST_F(BookRegistrationTest, AKnownDefaultCategoryIsUsedWithoutBuildingTheTree) {
  std::string id = "c-novels";
  ASSERT_EQ(library::AddCatalogue("", &id, library::kSystemCatalogue, "Fiction", "True", ""),
            library::LibraryStatus::kDone);
  WriteSampleBook(home_.path() + "a.vellum", SampleBook());
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "a.vellum"));
  EXPECT_EQ(LibraryRows("select id, parentid, name from vellums where type=0;"),
            Rows{"c-novels|velSystem|Fiction"});
  EXPECT_EQ(LibraryRows("select parentid from vellums where id='B-0001';"), Rows{"c-novels"});
}

// The "S" root is skipped without entering it, so Inner is never read; the tree yields the name
// System but no id, and RegisterBook creates the default c-novels under the system catalogue with
// that name.
TEST_F(BookRegistrationTest, SystemNodesBecomeNoCatalogues) {
  tools::BookPackage top = SampleBook("B-TOP");
  top.bookinfos[0].category_xml =
      "<Category name=\"System\" id=\"s-root\" type=\"S\">"
      "<Category name=\"Inner\" id=\"s-inner\" type=\"\"/></Category>";
  WriteSampleBook(home_.path() + "top.vellum", top);
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "top.vellum"));
  // Only the fallback: the book's DefaultCategoryID as a store category.
  EXPECT_EQ(LibraryRows("select id, parentid from vellums where type=0;"),
            Rows{"c-novels|velSystem"});
  EXPECT_EQ(LibraryRows("select parentid from vellums where id='B-TOP';"), Rows{"c-novels"});

  tools::BookPackage nested = SampleBook("B-NESTED");
  nested.default_category_id = "c-new";
  // Blanks around the root's name and id are trimmed; the lowercase "s" node counts as a system
  // node, so neither Sys nor Deep becomes a catalogue.
  nested.bookinfos[0].category_xml =
      "<Category name=\" Store \" id=\" c-root \" type=\"\">"
      "<Category name=\"New\" id=\"c-new\"/>"
      "<Category name=\"Sys\" id=\"s-x\" type=\"s\"><Category name=\"Deep\" id=\"s-deep\"/>"
      "</Category></Category>";
  WriteSampleBook(home_.path() + "nested.vellum", nested);
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "nested.vellum"));
  // c-new already existed by the time the book is registered, so it keeps its name New, and
  // c-novels from the first book stays.
  EXPECT_EQ(LibraryRows("select id, parentid, name from vellums where type=0 order by id;"),
            (Rows{"c-new|c-root|New", "c-novels|velSystem|System", "c-root|velSystem|Store"}));
  EXPECT_EQ(LibraryRows("select parentid from vellums where id='B-NESTED';"), Rows{"c-new"});
}

TEST_F(BookRegistrationTest, CategoriesNeverTakeOverBooksOrReservedIds) {
  WriteSampleBook(home_.path() + "a.vellum", SampleBook());
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "a.vellum"));
  // A snapshot of the first book's entry, compared after each later import.
  const Rows victim = LibraryRows("select * from vellums where id='B-0001';");

  // A tree whose root names another book: that node and its subtree are
  // left out, and the book falls back to its DefaultCategoryID.
  tools::BookPackage taker = SampleBook("B-TAKER");
  taker.default_category_id = "c-fallback";
  // The root names a book, so it is refused and its child Below is skipped with it; the tree
  // yields no id, and the book falls back to c-fallback.
  taker.bookinfos[0].category_xml =
      "<Category name=\"Taken\" id=\"B-0001\"><Category name=\"Below\" id=\"c-below\"/>"
      "</Category>";
  WriteSampleBook(home_.path() + "taker.vellum", taker);
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "taker.vellum"));
  EXPECT_EQ(LibraryRows("select * from vellums where id='B-0001';"), victim);
  EXPECT_EQ(LibraryRows("select parentid from vellums where id='B-TAKER';"), Rows{"c-fallback"});
  EXPECT_EQ(LibraryRows("select count(*) from vellums where id='c-below' or name='Taken';"),
            Rows{"0"});

  // Reserved ids, in the tree or as DefaultCategoryID, and a book as
  // DefaultCategoryID, give the book no place.
  const struct {
    const char* tree_id;
    const char* default_id;
  } refused[] = {{"velCustom", "velRecycle"}, {"velRecycle", "velCustom"}, {"", "B-0001"}};
  int n = 0;
  for (const auto& c : refused) {
    tools::BookPackage book = SampleBook("B-REFUSED" + std::to_string(n));
    book.default_category_id = c.default_id;
    book.bookinfos[0].category_xml =
        *c.tree_id ? std::string("<Category name=\"R\" id=\"") + c.tree_id + "\"/>" : "";
    const std::string path = home_.path() + "refused" + std::to_string(n++) + ".vellum";
    WriteSampleBook(path, book);
    EXPECT_FALSE(RegisterBookFile(folders_, path)) << c.default_id;
  }
  // No catalogue with a vel-prefixed id was created, and no refused book has an entry.
  EXPECT_EQ(LibraryRows("select count(*) from vellums where id like 'vel%' or id like "
                        "'B-REFUSED%';"),
            Rows{"0"});
  EXPECT_EQ(LibraryRows("select * from vellums where id='B-0001';"), victim);
}

// Depth 0 is the top level and a node's children are entered only while depth + 1 < 16, so d-0 to
// d-15 are created, and d-15, the last catalogue made, receives the book.
TEST_F(BookRegistrationTest, AVeryDeepCategoryTreeIsCutOff) {
  tools::BookPackage deep = SampleBook("B-DEEP");
  std::string tree;
  // Forty nested opening tags; the matching closing tags follow in the next loop.
  for (int level = 0; level < 40; ++level)
    tree += "<Category name=\"L" + std::to_string(level) + "\" id=\"d-" + std::to_string(level) + "\">";
  for (int level = 0; level < 40; ++level) tree += "</Category>";
  deep.bookinfos[0].category_xml = tree;
  WriteSampleBook(home_.path() + "deep.vellum", deep);
  ASSERT_TRUE(RegisterBookFile(folders_, home_.path() + "deep.vellum"));
  // Sixteen levels of the tree, and the DefaultCategoryID it did not reach.
  EXPECT_EQ(LibraryRows("select count(*) from vellums where type=0 and id like 'd-%';"),
            Rows{"16"});
  EXPECT_EQ(LibraryRows("select parentid from vellums where id='d-15';"), Rows{"d-14"});
  EXPECT_EQ(LibraryRows("select parentid from vellums where id='B-DEEP';"), Rows{"d-15"});
}

TEST_F(BookRegistrationTest, ALocationOutsideTheProgramDirectoryIsKeptWhole) {
  // With the program directory elsewhere, the file is not under it and its full path is recorded.
  folders_.program_directory = home_.path() + "Program/";
  const std::string path = home_.path() + "Elsewhere/Mixed Case.vellum";
  WriteSampleBook(path, SampleBook());
  ASSERT_TRUE(RegisterBookFile(folders_, path));
  ASSERT_TRUE(RegisterBookFile(folders_, path));  // twice: still one location
  EXPECT_EQ(LibraryRows("select location from vellum;"), Rows{path});
  // Covers follow folders_.program_directory, not the home folder.
  EXPECT_TRUE(HasCoverImage(folders_.program_directory, "cn", "thumb", "B-0001"));
}

TEST_F(BookRegistrationTest, ARejectedContainerRegistersNothing) {
  // Eleven bytes beginning with a NUL byte, which Open rejects; nothing reaches the library.
  platform::testing::WriteTestFile(home_.path() + "bad.vellum", std::string("\0<archive/>", 11));
  EXPECT_FALSE(RegisterBookFile(folders_, home_.path() + "bad.vellum"));
  EXPECT_FALSE(RegisterBookFile(folders_, home_.path() + "missing.vellum"));
  std::string location;
  // No location was stored for the sample's id by either failed call.
  EXPECT_EQ(library::BookLocation("", "B-0001", &location), library::LibraryStatus::kNothingDone);
}

TEST_F(BookRegistrationTest, ABookTheLibraryCannotTakeFailsAndLeavesNoRows) {
  ASSERT_EQ(library::CatalogueName("", ""), "");  // creates the library

  // Neither a DefaultCategoryID nor a category tree: no place on the shelf.
  tools::BookPackage homeless = SampleBook("B-HOMELESS");
  // With neither a default id nor a tree, there is no catalogue name or id, and RegisterBook
  // refuses the book.
  homeless.default_category_id.clear();
  homeless.bookinfos[0].category_xml.clear();
  WriteSampleBook(home_.path() + "homeless.vellum", homeless);
  EXPECT_FALSE(RegisterBookFile(folders_, home_.path() + "homeless.vellum"));

  // A book row an earlier version left alone makes the write fail half way:
  // the catalogues built from the tree and the entry go as well.
  LibraryRows("insert into vellum(id, version) values('B-0001', 'old');");
  WriteSampleBook(home_.path() + "a.vellum", SampleBook());
  // The write fails inside the unit, so the catalogues built from the tree in the same unit are
  // undone along with the entry.
  EXPECT_FALSE(RegisterBookFile(folders_, home_.path() + "a.vellum"));

  EXPECT_EQ(LibraryRows("select count(*) from vellums;"), Rows{"0"});
  EXPECT_EQ(LibraryRows("select count(*) from bookinfo;"), Rows{"0"});
  // The earlier row is left as it was, still without a location.
  EXPECT_EQ(LibraryRows("select id, version, location from vellum;"), Rows{"B-0001|old|<null>"});
}

}  // namespace
}  // namespace bookfile
