// SPDX-License-Identifier: MIT
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// home_ is declared first, so it is constructed before file_ reads its path.
class ProfileFileTest : public ::testing::Test {
 protected:
  testing::ScopedHome home_;
  std::string file_ = home_.path() + "Profile.ini";
};

// The cases show that section and key names match regardless of case and surrounding spaces, that
// quotes are stripped but inner spaces kept, that a commented-out key falls back, and that a size
// keeps size - 1 characters.
TEST_F(ProfileFileTest, ReadsWithTheSystemRules) {
  testing::WriteTestFile(file_,
                         "; comment\r\n"
                         "[Other]\r\nstrServerUrl=wrong\r\n"
                         "[ common ]\r\n"
                         "  strServerUrl =  http://a.example  \r\n"
                         "Quoted=\"  spaced  \"\r\n"
                         ";strLoginUrl=commented\r\n"
                         "Long=0123456789\r\n");
  struct Case {
    const char* section;
    const char* key;
    size_t size;
    const char* expected;
  } cases[] = {
      {"Common", "STRSERVERURL", 128, "http://a.example"},
      {"COMMON", "quoted", 128, "  spaced  "},
      {"Common", "strLoginUrl", 128, "dflt"},
      {"Missing", "strServerUrl", 128, "dflt"},
      {"Common", "Long", 5, "0123"},
      {"Common", "Long", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProfileString(file_, c.section, c.key, "dflt", c.size), c.expected)
        << c.section << "/" << c.key;
  }
  // A missing file yields the fallback.
  EXPECT_EQ(ReadProfileString(home_.path() + "none.ini", "Common", "x", "dflt", 128), "dflt");
}

TEST_F(ProfileFileTest, WritesKeepOtherLines) {
  testing::WriteTestFile(file_, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  // Matching ignores case, so this replaces x=1 with X=9.
  ASSERT_TRUE(WriteProfileString(file_, "a", "X", "9"));
  // z=3 lands after X=9, ahead of the blank line before [B], and the missing section C is then
  // appended at the end.
  ASSERT_TRUE(WriteProfileString(file_, "A", "z", "3"));
  ASSERT_TRUE(WriteProfileString(file_, "C", "w", "4"));
  EXPECT_EQ(*ReadWholeFile(file_), "[A]\r\nX=9\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

}  // namespace
}  // namespace platform
