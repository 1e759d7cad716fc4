// SPDX-License-Identifier: MIT
#include "shelf/program_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/testing/scoped_home.h"
#include "shelf/testing/shelf_process.h"

namespace shelf {
namespace {

// Checks AnswerProgramOptions in two ways. First, a table of argument lists, each with the
// expected return and a fragment expected on each stream, is run against string streams. Second, a
// real shelf process is started under a scratch home for each option; it must exit with the right
// code and print on the right stream. It must also leave none of the installation's folders
// behind.
TEST(ProgramOptionsTest, HelpVersionAndUnknownOptionsAreAnsweredAndTheRestStarts) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<int> code;
    const char* out;  // a part of what is printed on standard output
    const char* err;  // ... and on standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: VelShelf", ""},
      {{"-h"}, 0, "--version", ""},
      {{"/home/me/Books", "--help"}, 0, "Usage: VelShelf", ""},
      {{"--version"}, 0, "VelShelf 10.0.0.1", ""},
      {{"--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"/home/me/Books", "-x"}, 2, "", "VelShelf --help"},
      {{}, std::nullopt, "", ""},
      {{"/home/me/Books", "exit", "/autorun", "vellums://x/download?books=a"}, std::nullopt, "", ""},
      {{"-"}, std::nullopt, "", ""},
  };
  // The table shows that help after a book path still wins, and that a lone "-" or the non-option
  // forms leave the shelf to start.
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(AnswerProgramOptions(c.arguments, "10.0.0.1", out, err), c.code)
        << ::testing::PrintToString(c.arguments);
    EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    // An empty fragment is found in any text, so for an empty expectation the stream must instead
    // be wholly empty.
    if (!*c.out) {
      EXPECT_EQ(out.str(), "");
    }
    if (!*c.err) {
      EXPECT_EQ(err.str(), "");
    }
  }
}

TEST(ProgramOptionsTest, TheProgramAnswersOptionsWithoutCreatingAnything) {
  platform::testing::ScopedHome home;
  for (const char* option : {"--help", "--version", "--bogus"}) {
    auto shelf = testing::StartShelf({option});
    ASSERT_TRUE(shelf);
    std::optional<platform::ProcessExit> exit = shelf->Wait(20000);
    ASSERT_TRUE(exit) << option;
    // A refused option exits with 2 and prints only on standard error; help and version exit with
    // 0 and print only on standard output.
    EXPECT_EQ(exit->code, std::string(option) == "--bogus" ? 2 : 0) << option;
    const std::string out = shelf->ReadRest(platform::ProcessStream::kOutput, 1000);
    const std::string err = shelf->ReadRest(platform::ProcessStream::kErrors, 1000);
    EXPECT_EQ(out.empty(), std::string(option) == "--bogus") << option << ": " << out;
    EXPECT_EQ(err.empty(), std::string(option) != "--bogus") << option << ": " << err;
  }
  // The home is as the test made it: no settings, library, or user folders.
  for (const char* made : {"Data", "user", "VellumFiles", "UserData"})
    EXPECT_EQ(platform::GetPathKind(home.path() + made), platform::PathKind::kMissing) << made;
}

}  // namespace
}  // namespace shelf
