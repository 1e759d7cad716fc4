// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// Builds options that capture only the streams asked for; the error stream stays uncaptured unless
// the second argument is true.
ProcessOptions Capturing(bool output, bool errors = false) {
  ProcessOptions options;
  options.capture_output = output;
  options.capture_errors = errors;
  return options;
}

// The "%s|" format repeats for each of the five remaining arguments, so the output is five
// pipe-terminated fields, the last one empty. The marker must stay missing, which shows no shell
// ran the embedded touch commands.
TEST(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  testing::ScopedHome home;
  std::string marker = home.path() + "marker";
  auto child = Process::Start(
      {"printf", "%s|", "a b", "; touch " + marker, "$(touch " + marker + ")", "\"q\"", ""},
      Capturing(true));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->ReadRest(ProcessStream::kOutput, 5000),
            "a b|; touch " + marker + "|$(touch " + marker + ")|\"q\"||");
  auto exit = child->Wait(5000);
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  EXPECT_EQ(GetPathKind(marker), PathKind::kMissing);
}

TEST(ProcessTest, ReadsLinesOfBothStreamsAndTheExitCode) {
  auto child = Process::Start({"sh", "-c", "echo one; echo two; echo bad >&2; exit 3"},
                              Capturing(true, true));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->ReadLine(ProcessStream::kOutput, 5000), "one");
  EXPECT_EQ(child->ReadLine(ProcessStream::kOutput, 5000), "two");
  // After the last line, ReadLine reports the end of output as nullopt rather than as an empty
  // string.
  EXPECT_EQ(child->ReadLine(ProcessStream::kOutput, 5000), std::nullopt);
  EXPECT_EQ(child->ReadRest(ProcessStream::kErrors, 5000), "bad\n");
  auto exit = child->Wait(5000);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 3);
}

TEST(ProcessTest, WaitsAreBoundedAndSignalsEndTheChild) {
  auto child = Process::Start({"sleep", "30"}, Capturing(true));
  ASSERT_TRUE(child);
  // While the child is still sleeping, a 50 ms Wait returns empty and a 50 ms ReadLine gets
  // nothing.
  EXPECT_FALSE(child->Wait(50));
  EXPECT_EQ(child->ReadLine(ProcessStream::kOutput, 50), std::nullopt);
  ASSERT_TRUE(child->Signal(ProcessSignal::kKill));
  auto exit = child->Wait(5000);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->signaled);
  // For a signaled exit, code holds the signal number instead of an exit status.
  EXPECT_EQ(exit->code, SIGKILL);
}

TEST(ProcessTest, EnvironmentChangesApplyToTheChildOnly) {
  auto child = Process::Start({"sh", "-c", "echo \"$VELLUM_PROBE\""},
                              [] {
                                auto o = Capturing(true);
                                // Entries use NAME=value form, and the space in the value must
                                // reach the child intact.
                                o.environment = {"VELLUM_PROBE=x y"};
                                return o;
                              }());
  ASSERT_TRUE(child);
  EXPECT_EQ(child->ReadLine(ProcessStream::kOutput, 5000), "x y");
  // The parent's own environment must not gain the variable.
  EXPECT_EQ(getenv("VELLUM_PROBE"), nullptr);
  // Reaps the child; the result is not checked here.
  child->Wait(5000);
}

TEST(ProcessTest, AMissingProgramIsReported) {
  std::string error;
  EXPECT_FALSE(Process::Start({"/nonexistent/program"}, {}, &error));
  // The error text has to name the program that could not start.
  EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
  // An empty argument list is refused as well.
  EXPECT_FALSE(Process::Start({}, {}, &error));
  EXPECT_FALSE(StartDetachedProcess({"/nonexistent/program"}));
}

TEST(ProcessTest, OnlyWebAddressesGoToTheDesktop) {
  // Each of these must be refused: other schemes, option-like text, a host-less URL, an empty
  // string and an embedded newline.
  for (const char* address : {"file:///etc/passwd", "-h", "javascript:x", "http://", "",
                              "http://host/\npath"})
    EXPECT_FALSE(OpenAddressWithDesktop(address)) << address;
}

// Arguments with a space or tab get double quotes, an empty argument becomes "", and an empty list
// joins to an empty string.
TEST(ProcessTest, JoinCommandLineQuotesWhatWouldSplit) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"/bin/VelShelf"}, "/bin/VelShelf"},
      {{"/opt/My Books/VelShelf", "/autorun"}, "\"/opt/My Books/VelShelf\" /autorun"},
      {{"a", "", "b\tc"}, "a \"\" \"b\tc\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinCommandLine(c.args), c.line);
}

}  // namespace
}  // namespace platform
