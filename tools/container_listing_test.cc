// SPDX-License-Identifier: MIT
#include "tools/container_listing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/scoped_home.h"
#include "tools/book_packer.h"

namespace tools {
namespace {

using platform::testing::ScopedHome;
using platform::testing::WriteTestFile;

// The two files hold 11 and 3 bytes ("<Contents/>" and "one"), which gives the expected offsets 0
// and 11. The thumb cover makes "thumbnail image" print yes.
BookPackage Book() {
  BookPackage book;
  book.id = "B-9";
  book.version = "3";
  book.default_language = "en";
  book.contents_src = "Contents.xml";
  PackedBookInfo info;
  info.language = "en";
  info.title = "Listed";
  info.covers["thumb"] = "JPEG";
  book.bookinfos.push_back(info);
  book.files.push_back({"Contents.xml", "<Contents/>"});
  book.files.push_back({"Pages\\p1.txt", "one"});
  return book;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ContainerListingTest, ListsFieldsChecksAndFiles) {
  ScopedHome home;
  std::string bytes = PackBook(Book());
  WriteTestFile(home.path() + "b.vellum", bytes);
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(ListContainer(home.path() + "b.vellum", out, &error)) << error;
  std::string text = out.str();
  EXPECT_TRUE(Has(text, "id:                 B-9\n")) << text;
  // The printed file length equals the size of the packed bytes, which is also what FileLength was
  // written as, hence "matches".
  EXPECT_TRUE(Has(text, "file length:        " + std::to_string(bytes.size()) + "\n")) << text;
  EXPECT_TRUE(Has(text, "FileLength check:   matches\n")) << text;
  EXPECT_TRUE(Has(text, "checksum check:     matches\n")) << text;
  EXPECT_TRUE(Has(text, "title:              Listed\n")) << text;
  EXPECT_TRUE(Has(text, "thumbnail image:    yes\n")) << text;
  EXPECT_TRUE(Has(text, "files:              2\n")) << text;
  EXPECT_TRUE(Has(text, "           0           11  Contents.xml\n")) << text;
  EXPECT_TRUE(Has(text, "          11            3  Pages\\p1.txt\n")) << text;

  // A changed data byte and an entry past the end are both reported.
  bytes.back() = 'X';
  WriteTestFile(home.path() + "b.vellum", bytes);
  out.str("");
  ASSERT_TRUE(ListContainer(home.path() + "b.vellum", out, &error));
  EXPECT_TRUE(Has(out.str(), "checksum check:     differs")) << out.str();

  // An entry of 10 bytes at offset 100 against a 3-byte data area lies outside it, yet the listing
  // still succeeds and marks the entry.
  WriteTestFile(home.path() + "c.vellum",
                AssembleContainer(Book(), FileListText({{"far.txt", 10, 100}}), "abc"));
  out.str("");
  ASSERT_TRUE(ListContainer(home.path() + "c.vellum", out, &error));
  EXPECT_TRUE(Has(out.str(), "far.txt  (outside the data area: cannot be read)")) << out.str();
}

TEST(ContainerListingTest, ARejectedContainerSaysWhy) {
  ScopedHome home;
  // Four bytes starting with a zero byte are rejected by Open. ListContainer returns false and
  // passes the container's error text through unchanged.
  WriteTestFile(home.path() + "bad.vellum", std::string("\0abc", 4));
  std::ostringstream out;
  std::string error;
  EXPECT_FALSE(ListContainer(home.path() + "bad.vellum", out, &error));
  EXPECT_EQ(error, "the file has no header");
}

}  // namespace
}  // namespace tools
