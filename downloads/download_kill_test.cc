// SPDX-License-Identifier: MIT
// The download center killed at random moments: a program running it
// (vellum-download-driver, in the shelf's place) is ended with SIGKILL again
// and again while 20 books download, and started again each time. Every book
// must arrive byte for byte, and at every moment each book must be either in
// place or still on the list.
#include <gtest/gtest.h>

#include <random>

#include "common/xml_dom_document.h"
#include "downloads/book_transfer.h"
#include "downloads/download_list_file.h"
#include "downloads/testing/store_fixture.h"
#include "downloads/testing/test_books.h"
#include "platform/process.h"
#include "platform/file_system.h"

namespace downloads {
namespace {

constexpr auto kOutput = platform::ProcessStream::kOutput;

class DownloadKillTest : public testing::StoreFixture {};

TEST_F(DownloadKillTest, EveryBookArrivesWholeThroughRandomKills) {
  constexpr int kBooks = 20;
  std::vector<std::string> ids, books;
  std::string id_list;
  for (int i = 0; i < kBooks; ++i) {
    ids.push_back(id_ + std::to_string(i));
    books.push_back(testing::MakeTestContainer(ids.back(), 120000 + 5000 * static_cast<size_t>(i)));
    platform::testing::WriteTestFile(StoreFile(ids.back()), books.back());
    ASSERT_TRUE(store_->SetFault(ids.back(), "throttle=300000"));
    id_list += (i ? "," : "") + ids.back();
  }
  std::string final_folder = folder_ + "/BookFiles/";
  auto in_place = [&](int i) {
    return platform::GetPathKind(final_folder + ids[static_cast<size_t>(i)] + ".Vellum") ==
           platform::PathKind::kFile;
  };
  // At any moment: the list file is whole, and every book is in place or on it.
  auto check_list = [&](int run) {
    std::string text =
        platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or("");
    common::XmlDomDocument doc;
    ASSERT_TRUE(doc.SetText(text)) << "run " << run << ": " << text;
    std::vector<DownloadItem> listed = ParseDownloadListFile(text);
    for (int i = 0; i < kBooks; ++i) {
      bool on_list = std::any_of(listed.begin(), listed.end(), [&](const DownloadItem& item) {
        return item.book_id == ids[static_cast<size_t>(i)];
      });
      EXPECT_TRUE(in_place(i) || on_list) << "run " << run << ": book " << i << " lost";
    }
  };

  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(150, 1200);
  bool done = false;
  int kills = 0;
  for (int run = 0; run < 100 && !done; ++run) {
    std::vector<std::string> argv = {VELLUM_DOWNLOAD_DRIVER, "--folder", folder_,
                                     "--program-dir", home_->path()};
    if (run == 0) {
      argv.insert(argv.end(), {"--request", store_->DownloadRequestUrl(id_list), "--uid", "U1"});
    }
    platform::ProcessOptions options;
    options.capture_output = true;
    auto driver = platform::Process::Start(argv, options);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->ReadLine(kOutput, 20000), "ready");
    if (run == 0) {
      ASSERT_EQ(driver->ReadLine(kOutput, 20000), "queued");
    }
    if (driver->ReadLine(kOutput, delay(random)) == "done") {
      auto exit = driver->Wait(20000);
      ASSERT_TRUE(exit);
      EXPECT_EQ(exit->code, 0);
      done = true;
    } else {
      driver->Signal(platform::ProcessSignal::kKill);
      auto exit = driver->Wait(20000);
      ASSERT_TRUE(exit && exit->signaled);
      ++kills;
    }
    check_list(run);
  }
  ASSERT_TRUE(done);
  EXPECT_GE(kills, 3);
  for (int i = 0; i < kBooks; ++i) {
    const std::string& id = ids[static_cast<size_t>(i)];
    EXPECT_TRUE(platform::ReadWholeFile(final_folder + id + ".Vellum") == books[static_cast<size_t>(i)])
        << "book " << i << " differs: "
        << platform::FileSize(final_folder + id + ".Vellum").value_or(0) << " bytes, not "
        << books[static_cast<size_t>(i)].size();
    EXPECT_EQ(platform::GetPathKind(BookTransfer::PartialPath(folder_, id)), platform::PathKind::kMissing);
    EXPECT_EQ(platform::GetPathKind(BookTransfer::ProgressPath(folder_, id)), platform::PathKind::kMissing);
  }
  EXPECT_TRUE(ParseDownloadListFile(
                  platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or(""))
                  .empty());
  std::printf("%d kills\n", kills);
}

}  // namespace
}  // namespace downloads
