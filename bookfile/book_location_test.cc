// SPDX-License-Identifier: MIT
#include "bookfile/book_location.h"

#include <gtest/gtest.h>

#include "bookfile/book_registration.h"
#include "bookfile/testing/sample_book.h"
#include "library/library.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

using platform::testing::ScopedHome;
using platform::testing::WriteTestFile;
using testing::SampleBook;
using testing::WriteSampleBook;

// A plain-name id and a non-empty folder give the BookFiles path; anything else gives "".
TEST(BookLocationTest, BookFilePathRefusesIdsThatAreNotPlainNames) {
  EXPECT_EQ(BookFilePath("/data/books", "B-1"), "/data/books/BookFiles/B-1.Vellum");
  EXPECT_EQ(BookFilePath("/data/books", "../../etc/passwd"), "");
  EXPECT_EQ(BookFilePath("/data/books", ""), "");
  EXPECT_EQ(BookFilePath("", "B-1"), "");
}

// The same id lies in all three places; removing them one by one shows the lookup order: recorded,
// then BookFiles, then the default folder, then nothing.
TEST(BookLocationTest, LocateBookFilePrefersRecordedThenBookFilesThenDefault) {
  ScopedHome home;
  const BookFolders folders{home.path(), home.path() + "Library"};
  const std::string recorded = home.path() + "Shelf/Recorded.vellum";
  const std::string in_book_files = home.path() + "Library/BookFiles/B-0001.Vellum";
  const std::string in_default = home.path() + "VellumFiles/BookFiles/B-0001.Vellum";
  WriteSampleBook(recorded, SampleBook());
  WriteTestFile(in_book_files, "x");
  WriteTestFile(in_default, "x");

  // Before registration nothing is recorded, so the BookFiles copy is found first even though the
  // default copy exists.
  EXPECT_EQ(LocateBookFile(folders, "B-0001"), in_book_files) << "not registered yet";
  ASSERT_TRUE(RegisterBookFile(folders, recorded));  // records "Shelf/Recorded.vellum"
  // A recorded location that is gone is passed over for the next one.
  ASSERT_EQ(library::AddBookLocation("", "B-0001", home.path() + "Gone.vellum"),
            library::LibraryStatus::kDone);
  // The gone location does not stop the search; the recorded file that exists is returned.
  EXPECT_EQ(LocateBookFile(folders, "B-0001"), recorded);

  ASSERT_TRUE(platform::RemoveFile(recorded));
  EXPECT_EQ(LocateBookFile(folders, "B-0001"), in_book_files);
  // Deleting removes only the BookFiles copy, so the next lookup falls through to the default
  // folder.
  ASSERT_TRUE(DeleteBookFile(folders, "B-0001"));
  EXPECT_EQ(platform::GetPathKind(in_book_files), platform::PathKind::kMissing);
  EXPECT_EQ(LocateBookFile(folders, "B-0001"), in_default);
  EXPECT_FALSE(DeleteBookFile(folders, "B-0001")) << "the default folder is not touched";
  ASSERT_TRUE(platform::RemoveFile(in_default));
  EXPECT_EQ(LocateBookFile(folders, "B-0001"), "");
}

// The file lies in Library itself, outside BookFiles; an id with ".." must neither find nor delete
// it, and the file must survive.
TEST(BookLocationTest, IdsThatAreNotPlainNamesFindAndDeleteNothing) {
  ScopedHome home;
  const BookFolders folders{home.path(), home.path() + "Library"};
  WriteTestFile(home.path() + "Library/secret.Vellum", "x");
  EXPECT_EQ(LocateBookFile(folders, "../secret"), "");
  EXPECT_FALSE(DeleteBookFile(folders, "../secret"));
  EXPECT_EQ(platform::GetPathKind(home.path() + "Library/secret.Vellum"),
            platform::PathKind::kFile);
}

}  // namespace
}  // namespace bookfile
