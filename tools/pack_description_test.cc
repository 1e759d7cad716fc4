// SPDX-License-Identifier: MIT
#include "tools/pack_description.h"

#include <gtest/gtest.h>

#include "bookfile/book_container.h"
#include "platform/testing/scoped_home.h"

namespace tools {
namespace {

using platform::testing::ScopedHome;
using platform::testing::WriteTestFile;

constexpr char kDescription[] = R"(<?xml version="1.0" encoding="utf-8"?>
<book id="B-7" version="2.1" DefaultLanguage="cn" DefaultCategoryID="c-poems" contents="Contents.xml">
  <bookinfo language="cn" cx="480" cy="640">
    <title>诗集</title>
    <author>A &amp; B</author>
    <Category name="Store" id="c-root" type=""><Category name="Poems" id="c-poems"/></Category>
    <cover kind="spine1" src="covers/spine.jpg"/>
  </bookinfo>
  <bookinfo language="en"><title>Poems</title></bookinfo>
</book>
)";

TEST(PackDescriptionTest, DescriptionAndFolderMakeAContainerTheReaderOpens) {
  ScopedHome home;
  WriteTestFile(home.path() + "covers/spine.jpg", "JPEG");
  WriteTestFile(home.path() + "book/Contents.xml", "<Contents/>");
  WriteTestFile(home.path() + "book/Pages/p1.txt", "one");

  BookPackage book;
  std::string error;
  ASSERT_TRUE(ParsePackDescription(kDescription, home.path(), &book, &error)) << error;
  ASSERT_TRUE(AddFolderFiles(home.path() + "book", &book, &error)) << error;
  ASSERT_TRUE(CheckPackage(book, &error)) << error;
  EXPECT_EQ(book.modify_time.empty(), false);
  ASSERT_EQ(book.bookinfos.size(), 2u);
  EXPECT_EQ(book.bookinfos[0].covers.at("spine1"), "JPEG");
  ASSERT_EQ(book.files.size(), 2u);
  EXPECT_EQ(book.files[1].name, "Pages\\p1.txt");

  WriteTestFile(home.path() + "out.vellum", PackBook(book));
  bookfile::BookContainer container(bookfile::BookContainer::Variant::kReader);
  ASSERT_TRUE(container.Open(home.path() + "out.vellum", "")) << container.error();
  EXPECT_EQ(container.header().title, "诗集");
  EXPECT_EQ(container.header().author, "A & B");
  EXPECT_EQ(container.header().contents_source, "Contents.xml");
  EXPECT_NE(container.header().category_document.find("c-poems"), std::string::npos);
  ASSERT_TRUE(container.ReadFileList());
  EXPECT_EQ(container.ReadFile("pages/p1.txt"), "one");
}

TEST(PackDescriptionTest, UnusableDescriptionsAreRefused) {
  ScopedHome home;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not xml", "<book"},
      {"other root", "<books id=\"a\"/>"},
      {"no id", "<book/>"},
      {"id with ..", "<book id=\"../x\"/>"},
      {"language with /", "<book id=\"a\"><bookinfo language=\"c/n\"/></book>"},
      {"unknown cover kind", "<book id=\"a\"><bookinfo language=\"cn\"><cover kind=\"x\" src=\"y\"/>"
                             "</bookinfo></book>"},
      {"missing cover", "<book id=\"a\"><bookinfo language=\"cn\"><cover kind=\"thumb\" "
                        "src=\"nowhere.jpg\"/></bookinfo></book>"},
  };
  for (const Case& c : cases) {
    BookPackage book;
    std::string error;
    EXPECT_FALSE(ParsePackDescription(c.text, home.path(), &book, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }

  BookPackage book;
  book.contents_src = "Contents.xml";
  std::string error;
  EXPECT_FALSE(AddFolderFiles(home.path() + "missing", &book, &error));
  EXPECT_FALSE(CheckPackage(book, &error)) << "the contents document is not among the files";
}

}  // namespace
}  // namespace tools
