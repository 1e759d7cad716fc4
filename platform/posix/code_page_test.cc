// SPDX-License-Identifier: MIT
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodePageTest, ConvertsBetweenGbkAndUtf8) {
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 ok";  // "中文 ok"
  const std::string gbk = "\xD6\xD0\xCE\xC4 ok";
  EXPECT_EQ(ConvertCodePage(utf8, kCodePageUtf8, kCodePageGbk), gbk);
  EXPECT_EQ(ConvertCodePage(gbk, kCodePageGbk, kCodePageUtf8), utf8);
  EXPECT_EQ(ConvertCodePage("", kCodePageGbk, kCodePageUtf8), "");
}

TEST(CodePageTest, UnrepresentableCharactersAreReplaced) {
  // An emoji is a surrogate pair in UTF-16 and has no GBK form: one "?" for it.
  EXPECT_EQ(ConvertCodePage("a\xF0\x9F\x98\x80z", kCodePageUtf8, kCodePageGbk), "a?z");
}

TEST(CodePageTest, InvalidInputAndUnknownPagesFail) {
  EXPECT_FALSE(ConvertCodePage("\xFF\xFE", kCodePageUtf8, kCodePageGbk));
  EXPECT_FALSE(ConvertCodePage("x", 12345, kCodePageUtf8));
}

TEST(CodePageTest, SystemCodePageIsASetting) {
  unsigned before = SystemCodePage();
  SetSystemCodePage(kCodePageGbk);
  EXPECT_EQ(SystemCodePage(), kCodePageGbk);
  SetSystemCodePage(before);
}

}  // namespace
}  // namespace platform
