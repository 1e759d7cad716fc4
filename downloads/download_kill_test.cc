// SPDX-License-Identifier: MIT
// The download center killed at random moments: VelShelf is ended with
// SIGKILL again and again while 20 books download, and started again each
// time. Every book must arrive byte for byte, and at every moment each book
// must be either in place or still on the list.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "common/xml_dom_document.h"
#include "downloads/book_transfer.h"
#include "downloads/download_list_file.h"
#include "downloads/testing/store_fixture.h"
#include "downloads/testing/test_books.h"
#include "library/book_database.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace downloads {
namespace {

constexpr auto kOutput = platform::ProcessStream::kOutput;

class DownloadKillTest : public testing::StoreFixture {};

TEST_F(DownloadKillTest, EveryBookArrivesWholeThroughRandomKills) {
  constexpr int kBooks = 20;
  std::vector<std::string> ids, books;
  for (int i = 0; i < kBooks; ++i) {
    // The shelf lower-cases the command line, ids included.
    ids.push_back("killbook" + std::to_string(i));
    books.push_back(
        testing::MakeTestContainer(ids.back(), 120000 + 5000 * static_cast<size_t>(i)));
    platform::testing::WriteTestFile(StoreFile(ids.back()), books.back());
    ASSERT_TRUE(store_->SetFault(ids.back(), "throttle=200000"));
  }
  // VelShelf keeps its books in the install directory's default book folder.
  folder_ = home_->path() + "VellumFiles";
  std::string final_folder = folder_ + "/BookFiles/";
  auto in_place = [&](int i) {
    return platform::GetPathKind(final_folder + ids[static_cast<size_t>(i)] + ".Vellum") ==
           platform::PathKind::kFile;
  };
  // The books neither in place nor on the list file.
  auto missing = [&] {
    std::vector<int> out;
    std::vector<DownloadItem> listed = ParseDownloadListFile(
        platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or(""));
    for (int i = 0; i < kBooks; ++i) {
      bool on_list = std::any_of(listed.begin(), listed.end(), [&](const DownloadItem& item) {
        return item.book_id == ids[static_cast<size_t>(i)];
      });
      if (!in_place(i) && !on_list) out.push_back(i);
    }
    return out;
  };
  // At any moment after the request was queued: the list file is whole, and
  // every book is in place or on it.
  auto check_list = [&](int run) {
    std::string text =
        platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or("");
    common::XmlDomDocument doc;
    ASSERT_TRUE(doc.SetText(text)) << "run " << run << ": " << text;
    for (int i : missing()) ADD_FAILURE() << "run " << run << ": book " << i << " lost";
  };

  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto all_done = [&] {
    for (int i = 0; i < kBooks; ++i)
      if (!in_place(i)) return false;
    return ParseDownloadListFile(
               platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or(""))
        .empty();
  };
  std::uniform_int_distribution<int> delay(200, 1000);
  bool done = false;
  int kills = 0;
  for (int run = 0; run < 100 && !done; ++run) {
    std::vector<std::string> argv = {VELLUM_SHELF_PROGRAM};
    if (run == 0) {
      // The addresses a store page hands over, with the user: one a book,
      // since the shelf cuts its command line at commas.
      for (const std::string& id : ids) {
        std::string address = store_->DownloadRequestUrl(id) + "&uid=u1&from=page";
        argv.push_back("vellums" + address.substr(4));
      }
    }
    platform::ProcessOptions options;
    options.capture_output = true;
    auto shelf = platform::Process::Start(argv, options);
    ASSERT_NE(shelf, nullptr);
    // Whatever happens to the test, no shelf outlives it.
    struct KillAtEnd {
      platform::Process* process;
      ~KillAtEnd() {
        process->Signal(platform::ProcessSignal::kKill);
        process->Wait(30000);
      }
    } kill_at_end{shelf.get()};
    // It prints its command server's address once it runs.
    ASSERT_TRUE(shelf->ReadLine(kOutput, 30000)) << "run " << run;
    // The request runs on a thread of its own; kills count once it is queued.
    if (run == 0) {
      ASSERT_TRUE(WaitFor([&] { return missing().empty(); }));
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay(random));
    while (!(done = all_done()) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done) {
      ASSERT_TRUE(shelf->Signal(platform::ProcessSignal::kTerminate));
      auto exit = shelf->Wait(30000);
      ASSERT_TRUE(exit);
      EXPECT_FALSE(exit->signaled);
    } else {
      shelf->Signal(platform::ProcessSignal::kKill);
      auto exit = shelf->Wait(30000);
      ASSERT_TRUE(exit && exit->signaled);
      ++kills;
    }
    check_list(run);
  }
  ASSERT_TRUE(done);
  EXPECT_GE(kills, 3);
  library::BookDatabase library("");
  for (int i = 0; i < kBooks; ++i) {
    const std::string& id = ids[static_cast<size_t>(i)];
    const std::string& book = books[static_cast<size_t>(i)];
    std::string path = final_folder + id + ".Vellum";
    EXPECT_TRUE(platform::ReadWholeFile(path) == book)
        << "book " << i << " differs: " << platform::FileSize(path).value_or(0)
        << " bytes, not " << book.size();
    std::string location;
    EXPECT_EQ(library.Location(id, &location), library::LibraryStatus::kDone)
        << "book " << i << " not registered";
    for (const std::string& leftover : {BookTransfer::PartialPath(folder_, id),
                                        BookTransfer::ProgressPath(folder_, id)})
      EXPECT_EQ(platform::GetPathKind(leftover), platform::PathKind::kMissing) << leftover;
  }
  EXPECT_TRUE(ParseDownloadListFile(
                  platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or(""))
                  .empty());
  std::printf("%d kills\n", kills);
}

}  // namespace
}  // namespace downloads
