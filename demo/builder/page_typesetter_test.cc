// SPDX-License-Identifier: MIT
#include "demo/builder/page_typesetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "demo/builder/story_text.h"

namespace demo {
namespace {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

// Where the ink of `page` lies between rows `from` and `to` (pixels).
Box Ink(const PageImage& page, int from, int to) {
  Box box;
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.At(x, y) > 40) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

Story Sample(BookLanguage language) {
  std::string text;
  if (language == BookLanguage::kEnglish) {
    text = "Title: A Test of Pages\nAuthor: Someone\n\n## One\n";
    for (int i = 0; i < 40; ++i) {
      text += "The gate of the garden opened only when the moon was full, and everyone "
              "in the lane knew it as well as they knew the baker's bell.\n\n";
    }
  } else {
    text = "Title: 页面测试\nAuthor: 某人\n\n## 第一章\n";
    for (int i = 0; i < 40; ++i) text += "花园的门只在月圆之夜打开。柳树巷的每个人都知道这件事，就像知道面包店的铃每天六点响。\n\n";
  }
  Story story;
  std::string error;
  EXPECT_TRUE(ParseStory(text, language == BookLanguage::kEnglish, &story, &error)) << error;
  return story;
}

class PageTypesetterTest : public testing::TestWithParam<BookLanguage> {};

// The text lies within the margins, there is ink where the text goes, and
// every character had a font.
TEST_P(PageTypesetterTest, TextStaysWithinItsMargins) {
  const PageGeometry g;
  TypesetBook book;
  std::string error;
  ASSERT_TRUE(TypesetStory(Sample(GetParam()), GetParam(), g, &book, &error)) << error;
  EXPECT_EQ(book.unknown_glyphs, 0);
  ASSERT_GE(book.pages.size(), 3u);  // the title page and more than one of text
  const PageImage& page = book.pages[2];
  ASSERT_EQ(page.width, g.width * g.density);
  ASSERT_EQ(page.height, g.height * g.density);
  const Box body = Ink(page, g.top * g.density, (g.height - g.bottom) * g.density);
  ASSERT_FALSE(body.empty());
  EXPECT_GE(body.left, g.side * g.density - 2);
  EXPECT_LE(body.right, (g.width - g.side) * g.density + 2);
  // A full page: the text reaches both margins (justified) and runs down
  // to the bottom one.
  EXPECT_LE(body.left, g.side * g.density + 4);
  EXPECT_GE(body.right, (g.width - g.side) * g.density - 4);
  EXPECT_GT(body.bottom, (g.height - g.bottom - 40) * g.density);
  // The side margins are clean from top to bottom.
  const Box all = Ink(page, 0, page.height);
  EXPECT_GE(all.left, g.side * g.density - 2);
  EXPECT_LE(all.right, (g.width - g.side) * g.density + 2);
  // The measure: about 65 characters in English; in Chinese 28 at most,
  // a little fewer where punctuation may not start or end a line.
  if (GetParam() == BookLanguage::kEnglish) {
    EXPECT_GE(book.characters_per_line, 58);
    EXPECT_LE(book.characters_per_line, 72);
  } else {
    EXPECT_GE(book.characters_per_line, 24);
    EXPECT_LE(book.characters_per_line, 28);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, PageTypesetterTest,
                         testing::Values(BookLanguage::kEnglish, BookLanguage::kChinese));

TEST(PageTypesetterTest, CharactersWithoutAFontAreCounted) {
  Story story;
  std::string error;
  // U+10FFFD lies in a private use plane no font here covers.
  ASSERT_TRUE(ParseStory("Title: T\nAuthor: A\n\nA \xF4\x8F\xBF\xBD here.\n", true, &story, &error));
  TypesetBook book;
  ASSERT_TRUE(TypesetStory(story, BookLanguage::kEnglish, {}, &book, &error)) << error;
  EXPECT_GT(book.unknown_glyphs, 0);
}

TEST(StoryTextTest, ReadsTitleAuthorHeadingsAndParagraphs) {
  Story story;
  std::string error;
  ASSERT_TRUE(ParseStory("Title: The Gate \r\nAuthor: Ada Lin\n\n## One\nA first\nline -- and \"more\".\n\n"
                         "Mei's turn.\n",
                         true, &story, &error))
      << error;
  EXPECT_EQ(story.title, "The Gate");
  EXPECT_EQ(story.author, "Ada Lin");
  ASSERT_EQ(story.blocks.size(), 3u);
  EXPECT_EQ(story.blocks[0].kind, StoryBlock::Kind::kHeading);
  EXPECT_EQ(story.blocks[0].text, "One");
  EXPECT_EQ(story.blocks[1].text, "A first line \u2014 and \u201Cmore\u201D.");
  EXPECT_EQ(story.blocks[2].text, "Mei\u2019s turn.");

  ASSERT_TRUE(ParseStory("Title: 门\nAuthor: 林\n\n第一行\n第二行\n", false, &story, &error));
  EXPECT_EQ(story.blocks[0].text, "第一行第二行");

  for (const char* bad : {"Author: A\n\ntext\n", "Title: T\n\ntext\n", "Title: T\nAuthor: A\n\n## Only a heading\n"}) {
    EXPECT_FALSE(ParseStory(bad, true, &story, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace demo
