// SPDX-License-Identifier: MIT
// The updater as the suite runs it: the library host loading KesUpdate.dll,
// installs stopped by SIGKILL at random moments, and the whole cycle with a
// running shelf and the test store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "accounts/testing/remembered_member.h"
#include "common/instance_blocks.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/single_instance_block.h"
#include "platform/testing/versioned_file.h"
#include "platform/thread_message.h"
#include "platform/updater_program.h"
#include "updater/file_digest.h"
#include "updater/testing/update_fixture.h"
#include "updater/update_records.h"

namespace updater {
namespace {

using platform::FileVersion;
using platform::Process;
using platform::testing::VersionedFileBytes;
using testing::UpdateFixture;
using Clock = std::chrono::steady_clock;

// A program file carrying version 10.0.0.`build`, its body `size` copies of `fill`, so the old and
// new builds differ in both version and bytes.
std::string Program(uint16_t build, char fill, size_t size) {
  return VersionedFileBytes(FileVersion{10, 0, 0, build}, std::string(size, fill));
}

// Runs an entry point of the built library through the built host, for
// `dir`; the host's process.
std::unique_ptr<Process> RunEntry(const std::string& entry, const std::string& dir) {
  return Process::Start(
      {VELLUM_LIBRARY_HOST, platform::LibraryHostParameters(VELLUM_UPDATER_LIBRARY, entry, dir)});
}

// True only for a normal exit with code 0 within `ms`; a timeout, a signal or any other code gives
// false.
bool Finished(Process& process, int ms = 60000) {
  auto exit = process.Wait(ms);
  return exit && !exit->signaled && exit->code == 0;
}

// Four program files, one of them in a sub-folder, and what replaces them
// (with one new file).
struct SetPair {
  std::map<std::string, std::string> old_set, new_set;
};

// Three old files are 3 MiB each; movie.swf also grows by 7 bytes, and Pages/zh/shelf.html exists
// only in the new set, so a partly applied install matches neither map.
SetPair Sets() {
  const size_t mb = 1 << 20;
  SetPair sets;
  sets.old_set = {{"VelShelf", Program(1, 's', 3 * mb)},
                  {"VelReader", Program(1, 'r', 3 * mb)},
                  {"movie.swf", std::string(3 * mb, 'm')},
                  {"Pages/en/shelf.html", "old page"}};
  sets.new_set = {{"VelShelf", Program(2, 'S', 3 * mb)},
                  {"VelReader", Program(2, 'R', 3 * mb)},
                  {"movie.swf", std::string(3 * mb + 7, 'M')},
                  {"Pages/en/shelf.html", "new page"},
                  {"Pages/zh/shelf.html", "new file"}};
  return sets;
}

// The old set goes into the program directory and the new set under Updater/, with each new file's
// SHA-256 and length written as staged digests, so UpdateNow finds a staged set to install.
void LayOut(const UpdateFixture& f, const SetPair& sets) {
  for (const auto& [name, bytes] : sets.old_set) f.Write(name, bytes);
  StagedDigests digests;
  for (const auto& [name, bytes] : sets.new_set) {
    f.Write("Updater/" + name, bytes);
    FileDigest digest;
    digest.Add(bytes);
    digests[name] = {digest.FinishSha256(), bytes.size()};
  }
  WriteStagedDigests(f.program_directory(), digests);
  // The next check finds no update server: it only finishes what was stopped.
  f.Write("Data/Profile.ini", "[Common]\r\nstrUpdateUrl=http://127.0.0.1:9\r\n");
}

// A first, uncut run measures how long a whole install takes and confirms that it yields the new
// set; twenty more runs are killed after a random delay within that span, and after each one a
// check run must leave exactly the old or the new set.
TEST(UpdateProcessTest, AnInstallStoppedAtAnyMomentLeavesTheOldOrTheNewSetByteForByte) {
  const SetPair sets = Sets();
  Clock::duration full;
  {
    UpdateFixture f;
    LayOut(f, sets);
    auto start = Clock::now();
    auto host = RunEntry("UpdateNow", f.program_directory());
    ASSERT_TRUE(host && Finished(*host)) << f.Log();
    full = Clock::now() - start;
    ASSERT_EQ(f.ProgramFiles(), sets.new_set) << f.Log();
  }
  const auto earliest = std::chrono::milliseconds(1800);  // the 2 s pause before installing
  // The extra 50 ms lets the latest kills come after an uncut install would already have ended.
  const auto latest = std::chrono::duration_cast<std::chrono::milliseconds>(full) +
                      std::chrono::milliseconds(50);
  // Seeding with the process id draws different delays each time the suite runs; the printed
  // counts show where the kills fell.
  std::mt19937 random(static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<int64_t> delay(earliest.count(), latest.count());
  int interrupted = 0, old_sets = 0, new_sets = 0;
  for (int run = 0; run < 20; ++run) {
    UpdateFixture f;
    LayOut(f, sets);
    auto host = RunEntry("UpdateNow", f.program_directory());
    ASSERT_TRUE(host);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    host->Signal(platform::ProcessSignal::kKill);
    host->Wait(10000);
    // A journal file still present after the kill counts the run as stopped during the install.
    if (platform::GetPathKind(UpdateRecordsFolder(f.program_directory()) + "/install-journal") ==
        platform::PathKind::kFile)
      ++interrupted;

    auto check = RunEntry("BeginToCheckNewVersion", f.program_directory());
    ASSERT_TRUE(check && Finished(*check)) << f.Log();
    auto files = f.ProgramFiles();
    if (files == sets.old_set) {
      ++old_sets;
    } else {
      ASSERT_EQ(files, sets.new_set) << "run " << run << ": neither set\n" << f.Log();
      ++new_sets;
    }
  }
  RecordProperty("interrupted", interrupted);
  std::printf("20 kills: %d during the install, %d left the old set, %d the new one\n",
              interrupted, old_sets, new_sets);
  // The test requires only that at least one of the twenty kills hit an install; how many runs
  // leave each set is left to chance.
  EXPECT_GT(interrupted, 0) << "no kill landed during an install; the delays need a look";
}

// Copies a built program next to the others in the program directory.
void Install(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  platform::SetFileExecutable(to, true);
}

// The store signs the served list with the release key; the profile points the server and login at
// port 9, where no server answers, and updates at the store, which lists a versioned VelHelper and
// a dated page.
TEST(UpdateProcessTest, ARunningShelfOffersTheUpdateAndComesBackWithItsCommandLine) {
  UpdateFixture f;
  ASSERT_TRUE(f.StartStore({"--signing-key", testing::ReleaseKeyPath()}));
  const std::string dir = f.program_directory();
  Install(VELLUM_SHELF_PROGRAM, platform::ShelfProgramPath(dir + "/"));
  Install(VELLUM_UPDATER_LIBRARY, platform::UpdaterProgramPath(dir + "/"));
  Install(VELLUM_LIBRARY_HOST, platform::LibraryHostPath(dir + "/"));
  // Signing in needs no store: a remembered member signs in by itself.
  f.Write("Data/Profile.ini", "[Common]\r\nstrServerUrl=http://127.0.0.1:9\r\n"
                              "strLoginUrl=http://127.0.0.1:9/login\r\n"
                              "strUpdateUrl=" + f.store().Url("") + "\r\n");
  accounts::testing::RememberMemberForAutoSignIn();
  // 20000 + (pid % 400) * 50 gives each test process a value from 20000 to 39950 in steps of 50;
  // pid 1234 gives 20000 + 34 * 50 = 21700.
  setenv("VELLUM_FIRST_PORT", std::to_string(20000 + getpid() % 400 * 50).c_str(), 1);
  const std::string helper = VersionedFileBytes(FileVersion{10, 0, 0, 2}, "helper");
  f.ServeList({testing::Versioned("VelHelper", helper, "10.0.0.2"),
               testing::Dated("Pages\\extra.html", "<p>extra</p>", "2026-01-01")});

  platform::ProcessOptions options;
  options.capture_output = true;
  options.environment = {"LC_ALL=C"};
  auto shelf = Process::Start({platform::ShelfProgramPath(dir + "/"), "/FrmReader"}, options);
  ASSERT_TRUE(shelf);
  auto block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
  // The block is polled up to 200 times at 100 ms, about 20 s; its command line and thread id are
  // kept to compare with the restarted shelf's.
  for (int i = 0; i < 200 && !block; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
  }
  ASSERT_TRUE(block);
  const std::string command_line = block->command_line();
  const uint32_t first_thread = block->thread_id();
  block.reset();

  // The check at window start stages the files and the shelf shows the offer.
  bool offered = false;
  // Each line may take up to 60 s; the loop ends at the offer, or when no further line comes.
  while (auto line = shelf->ReadLine(platform::ProcessStream::kOutput, 60000)) {
    if (line->find("Click here to install") != std::string::npos) {
      offered = true;
      break;
    }
  }
  ASSERT_TRUE(offered) << f.Log();
  EXPECT_TRUE(f.ProgramFiles().count("VelHelper") == 0) << "staged, not installed yet";

  // The click: the shelf runs the installation, which closes it.
  ASSERT_TRUE(platform::PostToThread(first_thread, {2027, 0, 0}));
  // The shelf closes itself for the install and must exit with code 0 within 60 s.
  auto exit = shelf->Wait(60000);
  ASSERT_TRUE(exit) << f.Log();
  EXPECT_EQ(exit->code, 0);

  // The install goes on after the shelf has exited, so the log is polled for up to 90 s; the full
  // line also needs the restarted shelf's self-test answer.
  auto until = Clock::now() + std::chrono::seconds(90);
  while (Clock::now() < until && f.Log().find("install: done") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(f.Log().find("install: done; the restarted shelf answered its self-test"),
            std::string::npos)
      << f.Log();
  auto files = f.ProgramFiles();
  EXPECT_EQ(files["VelHelper"], helper);
  EXPECT_EQ(files["Pages/extra.html"], "<p>extra</p>");

  block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
  ASSERT_TRUE(block) << "the shelf came back";
  EXPECT_EQ(block->command_line(), command_line);
  // A different thread id shows that a new shelf answered, not the first one.
  EXPECT_NE(block->thread_id(), first_thread);
  block.reset();

  // Starting the shelf with "exit" closes the running one; the block disappearing within 30 s
  // confirms it.
  auto closing = Process::Start({platform::ShelfProgramPath(dir + "/"), "exit"});
  ASSERT_TRUE(closing && closing->Wait(30000));
  until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && platform::SingleInstanceBlock::Exists(common::kShelfBlockName))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(platform::SingleInstanceBlock::Exists(common::kShelfBlockName));
  unsetenv("VELLUM_FIRST_PORT");
}

}  // namespace
}  // namespace updater
