// SPDX-License-Identifier: MIT
// Real VelShelf processes in a throw-away home: the single-instance rule, the
// hand-over of later starts, ending by command and by signal, a taken port,
// and the updater's self-replacement at start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "accounts/last_user_file.h"
#include "accounts/testing/remembered_member.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/process.h"
#include "shelf/testing/shelf_process.h"
#include "platform/single_instance_block.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/test_listener.h"
#include "platform/testing/versioned_file.h"

namespace shelf {
namespace {

using platform::Process;
using testing::StartShelf;
using platform::ProcessExit;
using platform::ProcessStream;
using platform::testing::VersionedFileBytes;
using platform::testing::WriteTestFile;

// Generous bounds: a start under the sanitizers takes a fraction of these.
constexpr int kStartMs = 20000;
constexpr int kEndMs = 20000;

class ShelfProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test process gets its own base port, in steps of 50 from 10000 to 29950, so that test
    // processes with different pid residues don't share ports; for example, pid 1234 gives 1234 %
    // 400 = 34, so the base is 10000 + 34 * 50 = 11700. ATakenPortEndsWithTheFirewallMessage
    // relies on the started shelves beginning their port search here.
    first_port_ = 10000 + getpid() % 400 * 50;
    setenv("VELLUM_FIRST_PORT", std::to_string(first_port_).c_str(), 1);
    // The member has to be written into the throw-away home before any StartShelf, so that each
    // plain start signs in without a page.
    RememberMember(home_.path());
  }
  // A member marked for automatic sign-in, so that a plain start signs in
  // by itself instead of waiting on the sign-in page. The token refresh and
  // the usage report find no store (port 9 has no listener), so a store
  // running on the machine cannot change the member.
  static void RememberMember(const std::string& home) {
    WriteTestFile(home + "Data/Profile.ini",
                  "[Common]\nstrServerUrl=http://127.0.0.1:9\n"
                  "strLoginUrl=http://127.0.0.1:9/login\n");
    accounts::testing::RememberMemberForAutoSignIn();
  }
  // setenv overwrote the variable for the whole test process, so it is removed here to keep it out
  // of later tests.
  void TearDown() override { unsetenv("VELLUM_FIRST_PORT"); }

  // The port a first instance announces once its self-test has passed.
  static int AnnouncedPort(Process& shelf) {
    // A missing line means the shelf ended or hung before announcing; the error stream is then
    // read for at most 100 ms, so the failure shows why.
    std::optional<std::string> line = shelf.ReadLine(ProcessStream::kOutput, kStartMs);
    if (!line) {
      ADD_FAILURE() << "no address; errors: " << shelf.ReadRest(ProcessStream::kErrors, 100);
      return -1;
    }
    int port = -1;
    char slash = 0;
    if (sscanf(line->c_str(), "http://127.0.0.1:%d%c", &port, &slash) != 2 || slash != '/')
      ADD_FAILURE() << "unexpected announcement: " << *line;
    return port;
  }

  static int ExitCode(Process& shelf) {
    // A shelf still running after kEndMs is killed and waited for, so it does not outlive the test
    // holding the instance block or the port. The -1 then fails any expected exit code.
    std::optional<ProcessExit> exit = shelf.Wait(kEndMs);
    if (!exit) {
      shelf.Signal(platform::ProcessSignal::kKill);
      shelf.Wait(kEndMs);
      ADD_FAILURE() << "the shelf did not end";
      return -1;
    }
    // On an exit by signal the code holds the signal, so that case counts as a failure.
    EXPECT_FALSE(exit->signaled) << "ended by signal " << exit->code;
    return exit->code;
  }

  static std::string BlockCommandLine() {
    auto block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
    // The placeholder text makes a comparison with an expected command line fail readably when no
    // block exists.
    return block ? block->command_line() : "(no block)";
  }

  platform::testing::ScopedHome home_;
  int first_port_ = 0;
};

TEST_F(ShelfProcessTest, ServesUntilALaterStartSaysExit) {
  auto shelf = StartShelf({});
  int port = AnnouncedPort(*shelf);
  ASSERT_GT(port, 0);
  EXPECT_EQ(common::HttpFetchText("http://127.0.0.1:" + std::to_string(port) + "/?do=onTest"),
            "OK");
  EXPECT_TRUE(platform::SingleInstanceBlock::Exists(common::kShelfBlockName));

  // The two tests together show that the exit command is accepted both as "Exit" and as "exit".
  auto later = StartShelf({"Exit"});
  EXPECT_EQ(ExitCode(*later), 0);
  // An empty output shows that the later start handed over instead of announcing a server of its
  // own.
  EXPECT_EQ(later->ReadRest(ProcessStream::kOutput, kEndMs), "");
  EXPECT_EQ(ExitCode(*shelf), 0);
  EXPECT_FALSE(platform::SingleInstanceBlock::Exists(common::kShelfBlockName));
  EXPECT_EQ(common::HttpFetchText("http://127.0.0.1:" + std::to_string(port) + "/?do=onTest"),
            "")
      << "the server stopped with the shelf";
  // The closing shelf records the signed-in user without the password.
  auto last = accounts::ReadLastUser();
  ASSERT_TRUE(last) << "the shelf records its user when it closes";
  EXPECT_EQ(last->uid, "tester");
  EXPECT_EQ(last->password, "");
}

TEST_F(ShelfProcessTest, ExitWithoutARunningShelfEndsAtOnce) {
  auto shelf = StartShelf({"exit"});
  EXPECT_EQ(ExitCode(*shelf), 0);
  EXPECT_EQ(shelf->ReadRest(ProcessStream::kOutput, kEndMs), "");
  // With no running shelf to hand over to, "exit" still runs the start-up clean-ups but never
  // opens the command server.
  EXPECT_EQ(common::ReadMachineValue("ServerPort"), "") << "no server was started";
  EXPECT_EQ(common::ShelfProfile().GetInt("COMMON", "bFirst", 1), 0)
      << "the start-up clean-ups ran";
}

TEST_F(ShelfProcessTest, ALaterStartHandsItsCommandLineOverAndEnds) {
  auto shelf = StartShelf({});
  ASSERT_GT(AnnouncedPort(*shelf), 0);
  // The folder name contains a space, so the absolute path in the block must arrive quoted.
  std::string folder = home_.path() + "My Books";
  WriteTestFile(folder + "/Tale.VELLUM", "x");

  auto later = StartShelf({"/Some/Path", "Two Words"});
  EXPECT_EQ(ExitCode(*later), 0);
  // Only arguments with spaces are quoted, along with the program path: "Two Words" becomes "\"Two
  // Words\"", while /Some/Path stays bare.
  EXPECT_EQ(BlockCommandLine(),
            "\"" + std::string(VELLUM_SHELF_PROGRAM) + "\" /Some/Path \"Two Words\"");

  // A path relative to the later start's folder arrives absolute.
  auto relative = Process::Start({"sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh",
                                  home_.path(), VELLUM_SHELF_PROGRAM, "My Books/Tale.VELLUM"});
  // sh changes into the home ($1) and replaces itself with the shelf ($2) given the relative path
  // ($3). Its ending shows that it handed over.
  ASSERT_TRUE(relative);
  ASSERT_TRUE(relative->Wait(kEndMs));
  EXPECT_EQ(BlockCommandLine(), "\"" + std::string(VELLUM_SHELF_PROGRAM) + "\" \"" + folder +
                                    "/Tale.VELLUM\"");

  // The running shelf is still there, and a termination signal ends it cleanly.
  EXPECT_FALSE(shelf->Wait(0));
  ASSERT_TRUE(shelf->Signal(platform::ProcessSignal::kTerminate));
  EXPECT_EQ(ExitCode(*shelf), 0);
  EXPECT_FALSE(platform::SingleInstanceBlock::Exists(common::kShelfBlockName));
}

// A SIGKILL gives the shelf no chance to clean up, yet the next start must still become a first
// instance and announce a port.
TEST_F(ShelfProcessTest, AKilledShelfDoesNotBlockTheNextStart) {
  auto crashed = StartShelf({});
  ASSERT_GT(AnnouncedPort(*crashed), 0);
  ASSERT_TRUE(crashed->Signal(platform::ProcessSignal::kKill));
  ASSERT_TRUE(crashed->Wait(kEndMs));

  auto next = StartShelf({});
  EXPECT_GT(AnnouncedPort(*next), 0) << "the next start is a first instance again";
  ASSERT_TRUE(next->Signal(platform::ProcessSignal::kInterrupt));
  EXPECT_EQ(ExitCode(*next), 0);
}

TEST_F(ShelfProcessTest, SeparateHomesRunSeparateShelves) {
  auto first = StartShelf({});
  ASSERT_GT(AnnouncedPort(*first), 0);
  std::unique_ptr<Process> second;
  {
    // Inside this scope the shelves start in the other home, and the scope closes only after both
    // have exited.
    platform::testing::ScopedHome other;
    RememberMember(other.path());
    second = StartShelf({});
    ASSERT_GT(AnnouncedPort(*second), 0);
    auto exit_other = StartShelf({"exit"});
    EXPECT_EQ(ExitCode(*exit_other), 0);
    EXPECT_EQ(ExitCode(*second), 0);
  }
  // Wait(0) returning nothing means the first home's shelf is still running.
  EXPECT_FALSE(first->Wait(0)) << "the other home's exit reached this home's shelf";
  auto exit_first = StartShelf({"exit"});
  EXPECT_EQ(ExitCode(*exit_first), 0);
  EXPECT_EQ(ExitCode(*first), 0);
}

TEST_F(ShelfProcessTest, ATakenPortEndsWithTheFirewallMessage) {
  // The listener holds the base port for the whole test, so every shelf started here finds it
  // taken.
  platform::testing::TestListener taken(static_cast<uint16_t>(first_port_));
  ASSERT_TRUE(taken.ok());
  // With AutoChange at 0 the shelf does not search further. It ends with code 1, the firewall
  // message and the "-> No" answer on its error stream.
  common::WriteMachineDword("AutoChange", 0);

  auto shelf = StartShelf({});
  EXPECT_EQ(ExitCode(*shelf), 1);
  EXPECT_EQ(shelf->ReadRest(ProcessStream::kOutput, kEndMs), "");
  std::string errors = shelf->ReadRest(ProcessStream::kErrors, kEndMs);
  EXPECT_NE(errors.find("[Vellum 10] Because of blocking by Firewall"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("-> No"), std::string::npos) << errors;

  common::WriteMachineDword("AutoChange", 1);
  auto searching = StartShelf({});
  // With AutoChange at 1 the shelf searches, and the test expects it to settle on the base port
  // plus 2.
  EXPECT_EQ(AnnouncedPort(*searching), first_port_ + 2);
  searching->Signal(platform::ProcessSignal::kTerminate);
  EXPECT_EQ(ExitCode(*searching), 0);
}

TEST_F(ShelfProcessTest, AStagedUpdaterIsInstalledAtStart) {
  const std::string current = home_.path() + "KesUpdate.dll";
  const std::string staged = home_.path() + "Updater/KesUpdate.dll";
  const std::string installed = VersionedFileBytes({10, 0, 0, 1}, "installed");
  struct Case {
    const char* name;
    std::string staged;
    bool updater_running;
    std::string current_after;
    bool staged_stays;
  } cases[] = {
      {"newer", VersionedFileBytes({10, 1, 0, 0}, "newer"), false,
       VersionedFileBytes({10, 1, 0, 0}, "newer"), false},
      {"same version", VersionedFileBytes({10, 0, 0, 1}, "same"), false, installed, false},
      {"updater busy", VersionedFileBytes({10, 1, 0, 0}, "newer"), true, installed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are rewritten each round, because an earlier case may have replaced the current
    // file or removed the staged one.
    WriteTestFile(current, installed);
    WriteTestFile(staged, c.staged);
    // The updater's block is held only while its case's shelf runs; it is released at the end of
    // the iteration, so later cases see no running updater.
    std::unique_ptr<platform::SingleInstanceBlock> updater;
    if (c.updater_running)
      updater = platform::SingleInstanceBlock::CreateOrOpen(common::kUpdaterBlockName);
    auto shelf = StartShelf({"exit"});
    EXPECT_EQ(ExitCode(*shelf), 0);
    EXPECT_EQ(platform::ReadWholeFile(current), c.current_after);
    // The staged file is removed after an install and after a same-version start; it stays only
    // while the updater is busy.
    EXPECT_EQ(platform::GetPathKind(staged) == platform::PathKind::kFile, c.staged_stays);
  }
}

}  // namespace
}  // namespace shelf
