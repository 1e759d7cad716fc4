// SPDX-License-Identifier: MIT
#include "library/listing_connections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/sql_database.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/listing_cache.h"
#include "library/testing/text_index_fixture.h"
#include "library/text_index.h"

namespace library {
namespace {

using testing::BookHeader;

class ListingConnectionsTest : public testing::TextIndexTest {
 protected:
  // The search's page through the program's cache (and so its kept
  // connections), checked against a listing on a connection of its own.
  std::string Search(const std::string& condition) {
    std::string kept, fresh;
    EXPECT_EQ(SearchBooks("", "cn", condition, "", 10, 1, &kept, &cache_), LibraryStatus::kDone);
    EXPECT_EQ(SearchBooks("", "cn", condition, "", 10, 1, &fresh), LibraryStatus::kDone);
    EXPECT_EQ(kept, fresh);
    return kept;
  }

  ListingCache cache_;
};

TEST_F(ListingConnectionsTest, AKeptConnectionFollowsWritesAndAFileRenamedOverTheLibrary) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat", {{"cn", "Moon River"}}), "", ""),
            LibraryStatus::kDone);
  EXPECT_NE(Search("title like '%river%'").find("Moon River"), std::string::npos);

  // Written by another connection while the kept one is idle.
  ASSERT_EQ(RegisterBook("", BookHeader("B2", "cat", {{"cn", "River Song"}}), "", ""),
            LibraryStatus::kDone);
  EXPECT_NE(Search("title like '%river%'").find("River Song"), std::string::npos);

  // Another copy of the library, without B1, takes the file's place.
  const std::string file = LibraryDatabase::FilePath();
  const std::string copy = file + ".copy";
  std::filesystem::copy_file(file, copy);
  {
    common::SqlDatabase db;
    db.open(copy);
    db.execDML("delete from vellums where id='B1'; delete from bookinfo where id='B1';");
  }
  std::filesystem::rename(copy, file);
  const std::string page = Search("title like '%river%'");
  EXPECT_EQ(page.find("Moon River"), std::string::npos);
  EXPECT_NE(page.find("River Song"), std::string::npos);
}

// A kept connection must not search through an index file that is no longer
// the library's: once the new one is built, the old one would lack every
// record written since.
TEST_F(ListingConnectionsTest, AKeptConnectionFollowsATextIndexMadeAgain) {
  Register("B1", {{"cn", "Moon River"}});
  BuildIndex();
  ASSERT_TRUE(Usable());
  EXPECT_NE(Search("title like '%river%'").find("Moon River"), std::string::npos);

  std::filesystem::remove(TextIndexFile(LibraryDatabase::FilePath()));
  Register("B2", {{"cn", "River Song"}});
  BuildIndex();
  ASSERT_TRUE(Usable());
  const std::string page = Search("title like '%river%'");
  EXPECT_NE(page.find("Moon River"), std::string::npos);
  EXPECT_NE(page.find("River Song"), std::string::npos);
}

}  // namespace
}  // namespace library
