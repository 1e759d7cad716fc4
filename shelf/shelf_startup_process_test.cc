// SPDX-License-Identifier: MIT
// The services VelShelf wires at start-up, through real processes in a
// throw-away home: command-line imports into the library (first and later
// starts), the earlier program's library, the updater run at exit, and a
// failed download request from a later start's store address.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "accounts/testing/remembered_member.h"
#include "library/testing/library_rows.h"
#include "bookfile/testing/sample_book.h"
#include "common/instance_blocks.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "shelf/testing/shelf_process.h"
#include "platform/registry.h"
#include "platform/single_instance_block.h"
#include "platform/updater_program.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/test_listener.h"
#include "platform/thread_message.h"

namespace shelf {
namespace {

using library::testing::LibraryRows;
using platform::Process;
using testing::StartShelf;
using platform::ProcessStream;
using platform::testing::WriteTestFile;

constexpr int kStartMs = 30000;
constexpr int kEndMs = 30000;

// True once `check` holds, asking every 20 ms for at most `ms`.
template <typename Check>
bool WaitFor(Check check, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!check()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class ShelfStartupProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VELLUM_FIRST_PORT", std::to_string(12000 + getpid() % 400 * 20).c_str(), 1);
    // A member remembered for automatic sign-in: a plain start signs in by
    // itself instead of waiting on the sign-in page.
    accounts::testing::RememberMemberForAutoSignIn();
  }
  void TearDown() override { unsetenv("VELLUM_FIRST_PORT"); }

  // Waits for the address a running shelf prints once its window runs.
  static bool Announced(Process& shelf) {
    std::optional<std::string> line = shelf.ReadLine(ProcessStream::kOutput, kStartMs);
    EXPECT_TRUE(line && line->starts_with("http://127.0.0.1:"))
        << line.value_or("(nothing)") << "; errors: "
        << shelf.ReadRest(ProcessStream::kErrors, 100);
    return line.has_value();
  }

  // Ends a shelf through a later start's "exit"; its standard error.
  static std::string EndShelf(Process& shelf) {
    auto later = StartShelf({"exit"});
    EXPECT_TRUE(later->Wait(kEndMs));
    std::optional<platform::ProcessExit> exit = shelf.Wait(kEndMs);
    if (!exit) {
      shelf.Signal(platform::ProcessSignal::kKill);
      shelf.Wait(kEndMs);
      ADD_FAILURE() << "the shelf did not end";
    } else {
      EXPECT_EQ(exit->code, 0);
    }
    return shelf.ReadRest(ProcessStream::kErrors, 1000);
  }

  static std::vector<std::string> LibraryBooks() {
    return LibraryRows("select id from vellum order by id;");
  }

  platform::testing::ScopedHome home_;
};

TEST_F(ShelfStartupProcessTest, ImportsTheFoldersOfTheFirstAndOfLaterStarts) {
  const std::string first = home_.path() + "Incoming Books";
  bookfile::testing::WriteSampleBook(first + "/one.vellum", bookfile::testing::SampleBook("b-one"));
  bookfile::testing::WriteSampleBook(first + "/deeper/two.vellum",
                                     bookfile::testing::SampleBook("b-two"));
  WriteTestFile(first + "/broken.vellum", "not a container");
  WriteTestFile(first + "/notes.txt", "ignored");

  auto shelf = StartShelf({first});
  ASSERT_TRUE(Announced(*shelf)) << "the window runs once the import has finished";
  EXPECT_EQ(LibraryBooks(), (std::vector<std::string>{"b-one", "b-two"}));

  // A later start's folder goes to the running shelf.
  const std::string later_folder = home_.path() + "later";
  bookfile::testing::WriteSampleBook(later_folder + "/three.vellum",
                                     bookfile::testing::SampleBook("b-three"));
  WriteTestFile(later_folder + "/bad.vellum", "not a container either");
  auto later = StartShelf({later_folder});
  ASSERT_TRUE(later->Wait(kEndMs));
  // The later start waited for the import and shows where it was typed what
  // came of it.
  EXPECT_EQ(LibraryBooks(), (std::vector<std::string>{"b-one", "b-three", "b-two"}));
  const std::string told = later->ReadRest(ProcessStream::kErrors, 1000);
  EXPECT_NE(told.find("VelShelf: handed over to the running shelf.\n"), std::string::npos) << told;
  EXPECT_NE(told.find("following file(s) can't import into Shelf: \n" + later_folder +
                      "/bad.vellum\n"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("VelShelf: the running shelf has finished the import.\n"),
            std::string::npos)
      << told;

  // A single file is not imported by a later start, and it says so.
  auto single = StartShelf({later_folder + "/three.vellum"});
  ASSERT_TRUE(single->Wait(kEndMs));
  EXPECT_NE(single->ReadRest(ProcessStream::kErrors, 1000).find("nothing was imported"),
            std::string::npos);

  std::string errors = EndShelf(*shelf);
  EXPECT_NE(errors.find("following file(s) can't import into Shelf: \n" + first +
                        "/broken.vellum\n"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("] 2/2 "), std::string::npos) << "progress drawn: " << errors;
}

TEST_F(ShelfStartupProcessTest, AnEarlierProgramsBooksAreFoundOnTheFirstRun) {
  const std::string old = home_.path() + "Old Reader";
  WriteTestFile(old + "/data/0/_HTML_/Main.kfy", "movie");
  WriteTestFile(old + "/data/0/Index.dat", "[S_Chinese]\r\nName=Old Tale\r\n");
  ASSERT_TRUE(platform::WriteRegistryValue(platform::RegistryHive::kCurrentUser,
                                           "Software\\Classes\\.bok", "",
                                           platform::RegistryValue::String("Old.Book")));
  ASSERT_TRUE(platform::WriteRegistryValue(
      platform::RegistryHive::kCurrentUser, "Software\\Classes\\Old.Book\\Shell\\Open\\command",
      "", platform::RegistryValue::String("\"" + old + "/Vellum.exe\" \"%1\"")));

  // The earlier program's shortcuts, which the first run removes.
  const std::string desktop =
      platform::ShellFolder(platform::ShellFolderId::kCommonDesktop).value();
  const std::string programs =
      platform::ShellFolder(platform::ShellFolderId::kCommonPrograms).value();
  WriteTestFile(desktop + "/Vellum.lnk", "link");
  WriteTestFile(programs + "/Vellum/Sub/Read.lnk", "link");
  WriteTestFile(desktop + "/Other.lnk", "stays");

  auto shelf = StartShelf({});
  ASSERT_TRUE(Announced(*shelf));
  std::string errors = EndShelf(*shelf);
  EXPECT_NE(errors.find("There is an old version of Vellum system"), std::string::npos) << errors;
  EXPECT_EQ(platform::GetPathKind(desktop + "/Vellum.lnk"), platform::PathKind::kMissing);
  EXPECT_EQ(platform::GetPathKind(programs + "/Vellum"), platform::PathKind::kMissing);
  EXPECT_EQ(platform::GetPathKind(desktop + "/Other.lnk"), platform::PathKind::kFile);

  auto again = StartShelf({});
  ASSERT_TRUE(Announced(*again));
  errors = EndShelf(*again);
  EXPECT_EQ(errors.find("There is an old version"), std::string::npos) << "first run only";
}

TEST_F(ShelfStartupProcessTest, AnOfferedUpdateStartsTheUpdaterWhenTheShelfEnds) {
  // The library host records how it is asked to run the updater library.
  const std::string record = home_.path() + "updater-record.txt";
  const std::string host = home_.path() + "VelRunDll";
  WriteTestFile(host, "#!/bin/sh\nprintf '%s\\n' \"$@\" end >> '" + record + "'\n");
  ASSERT_EQ(chmod(host.c_str(), 0755), 0);
  WriteTestFile(home_.path() + platform::kUpdaterLibraryName, "library");

  // Without an offer nothing runs.
  auto shelf = StartShelf({});
  ASSERT_TRUE(Announced(*shelf));
  EndShelf(*shelf);

  shelf = StartShelf({});
  ASSERT_TRUE(Announced(*shelf));
  auto block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
  ASSERT_TRUE(block);
  ASSERT_TRUE(platform::PostToThread(block->thread_id(), {4025, 0, 0}));
  block.reset();
  EndShelf(*shelf);
  ASSERT_TRUE(WaitFor([&] {
    return platform::ReadWholeFile(record).value_or("").ends_with("end\n");
  }));
  std::string directory = home_.path().substr(0, home_.path().size() - 1);
  // The window's start ran the check; the offer runs the installation once.
  const std::string runs = platform::ReadWholeFile(record).value_or("");
  const std::string install =
      "\"" + home_.path() + platform::kUpdaterLibraryName + "\", UpdateNow " + directory + "\nend\n";
  EXPECT_TRUE(runs.ends_with(install)) << runs;
  EXPECT_EQ(runs.find("UpdateNow"), runs.rfind("UpdateNow")) << "one run, for the offer";
}

TEST_F(ShelfStartupProcessTest, AFailedDownloadRequestIsReported) {
  // A store address where nothing answers.
  int port = platform::testing::FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string store = "http://127.0.0.1:" + std::to_string(port);
  WriteTestFile(home_.path() + "Data/Profile.ini",
                "[Common]\r\nstrServerUrl=" + store + "\r\nstrLoginUrl=" + store + "\r\n");

  auto shelf = StartShelf({});
  ASSERT_TRUE(Announced(*shelf));
  auto later = StartShelf({"vellums://127.0.0.1:" + std::to_string(port) +
                      "/download?books=b1&uid=tester&from=page"});
  ASSERT_TRUE(later->Wait(kEndMs));
  std::string reported;
  EXPECT_TRUE(WaitFor([&] {
    reported += shelf->ReadRest(ProcessStream::kErrors, 50);
    return reported.find("following URL:") != std::string::npos &&
           reported.find("uid=tester") != std::string::npos;
  })) << reported;
  EXPECT_NE(reported.find("can't download file for following URL:\n " + store +
                          "/download?books=b1&uid=tester&from=page&uid=tester"),
            std::string::npos)
      << reported;
  EndShelf(*shelf);
}

}  // namespace
}  // namespace shelf
