// SPDX-License-Identifier: MIT
#include "platform/child_process.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::milliseconds;

// The shell prints "one\n", then "two\r\n" and "rest" with no newline. The expected results show
// that the carriage return is not part of "two", and that a trailing fragment without a line end
// reads as no line rather than as "rest".
TEST(ChildProcessTest, ReadsLinesAndTheExitCode) {
  auto child = ChildProcess::Start("/bin/sh", {"-c", "echo one; printf 'two\\r\\nrest'; exit 3"});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->ReadLine(milliseconds(5000)), "one");
  EXPECT_EQ(child->ReadLine(milliseconds(5000)), "two");
  EXPECT_EQ(child->ReadLine(milliseconds(5000)), std::nullopt);  // no line end
  EXPECT_EQ(child->Wait(milliseconds(5000)), 3);
}

TEST(ChildProcessTest, InputEndsWhenClosedAndKillEndsAChildAtOnce) {
  auto cat = ChildProcess::Start("/bin/cat", {});
  ASSERT_NE(cat, nullptr);
  // cat blocks reading its stdin, so a 50 ms wait ends with no exit until CloseInput gives it end
  // of input.
  EXPECT_EQ(cat->Wait(milliseconds(50)), std::nullopt);
  cat->CloseInput();
  EXPECT_EQ(cat->Wait(milliseconds(5000)), 0);

  auto sleeper = ChildProcess::Start("/bin/sleep", {"60"});
  ASSERT_NE(sleeper, nullptr);
  sleeper->Kill();
  // A child killed by signal 9 is expected to report 128 plus the signal number, which is 137.
  EXPECT_EQ(sleeper->Wait(milliseconds(5000)), 128 + 9);
}

TEST(ChildProcessTest, AMissingProgramDoesNotStart) {
  EXPECT_EQ(ChildProcess::Start("/nonexistent/program", {}), nullptr);
}

}  // namespace
}  // namespace platform
