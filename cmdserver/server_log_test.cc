// SPDX-License-Identifier: MIT
#include "cmdserver/server_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cmdserver/time_text.h"
#include "platform/clock.h"

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace cmdserver {
namespace {

TEST(ServerLogTest, LinesHaveTheFixedLayoutAndClearStartsAfresh) {
  platform::testing::ScopedHome home;
  ServerLog log(home.path() + "DEDoduvu.log");
  EXPECT_TRUE(log.Write("bind(...) failure", "AcceptThread", 98));
  EXPECT_TRUE(log.Write("Plain message", 0));
  // An empty message returns false and writes nothing, which the count of two newlines below
  // confirms.
  EXPECT_FALSE(log.Write("", "Run", 1));
  std::string text = platform::ReadWholeFile(log.path()).value_or("");
  // Each line starts with the local time of its writing.
  int64_t now = platform::UnixNow();
  for (std::string_view rest : {"bind(...) failure.\t[AcceptThread]\t[98]\n",
                                "Plain message.\t[0]\n"}) {
    size_t line = text.find(std::string(" - ") + std::string(rest));
    ASSERT_NE(line, std::string::npos) << text;
    // The stamp starts just after the previous newline, or at the file's start for the first line.
    size_t begin = text.rfind('\n', line);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string stamp = text.substr(begin, line - begin);
    bool near = false;
    for (int64_t t = now - 5; t <= now; ++t) {
      near = near || stamp == FormatTimeStamp(platform::LocalCalendarTime(t));
    }
    EXPECT_TRUE(near) << stamp;
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

  log.Clear();
  // Clear deleted the file rather than emptying it.
  EXPECT_FALSE(platform::FileSize(log.path()).has_value());
  // With an empty path even a non-empty message is refused.
  EXPECT_FALSE(ServerLog("").Write("message", 0));
}

TEST(ServerLogTest, OneRunWritesABoundedNumberOfLines) {
  platform::testing::ScopedHome home;
  ServerLog log(home.path() + "DEDoduvu.log");
  // Fifty writes beyond the limit; the surplus must be dropped silently.
  for (int i = 0; i < ServerLog::kMaxLines + 50; ++i) log.Write("Request refused", "X", i);
  std::string text = platform::ReadWholeFile(log.path()).value_or("");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), ServerLog::kMaxLines);
  // The final line is the notice that carries the limit.
  EXPECT_NE(text.find("Log full, later entries dropped.\t[10000]\n"), std::string::npos);
  log.Clear();
  // Clear resets the count, so writing succeeds again.
  EXPECT_TRUE(log.Write("Request refused", "X", 0));
}

}  // namespace
}  // namespace cmdserver
