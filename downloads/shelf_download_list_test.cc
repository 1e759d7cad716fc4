// SPDX-License-Identifier: MIT
// The download center as the shelf keeps it while its command server runs,
// with the book files subsystem behind it, against the test store.
#include "downloads/shelf_download_list.h"

#include <gtest/gtest.h>

#include "bookfile/book_location.h"
#include "common/file_routines.h"
#include "downloads/testing/store_fixture.h"
#include "downloads/testing/test_books.h"
#include "library/book_database.h"
#include "platform/file_system.h"

namespace downloads {
namespace {

class ShelfDownloadListTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ShelfDownloadList::Options list;
    list.server_running = [this] { return server_running_.load(); };
    list.program_directory = home_->path();
    list.report_failure = [this](const std::string& url) {
      std::lock_guard<std::mutex> lock(mu_);
      failures_.push_back(url);
    };
    list.timing.pass_interval = std::chrono::milliseconds(50);
    common::CreateFolderTree(folder_);
    server_running_ = true;
    downloads_ = std::make_unique<ShelfDownloadList>(folder_, list);
  }
  // The command server's stop: the running flag first, then the list.
  void StopServer() {
    server_running_ = false;
    downloads_->Stop();
  }
  void TearDown() override { StopServer(); }
  std::vector<std::string> failures() {
    std::lock_guard<std::mutex> lock(mu_);
    return failures_;
  }

  std::atomic<bool> server_running_{false};
  std::unique_ptr<ShelfDownloadList> downloads_;
  std::mutex mu_;
  std::vector<std::string> failures_;
};

TEST_F(ShelfDownloadListTest, ARequestedBookArrivesInTheLibrary) {
  std::string book = testing::MakeTestContainer(id_, 200000);
  platform::testing::WriteTestFile(StoreFile(id_), book);
  downloads_->RequestDownload(store_->DownloadRequestUrl(id_), "U1");
  bookfile::BookFolders folders{home_->path(), folder_};
  std::string final_path = bookfile::BookFilePath(folder_, id_);
  ASSERT_TRUE(WaitFor([&] {
    return downloads_->center().ListText().find("downloads=\"True\"") != std::string::npos;
  }));
  EXPECT_EQ(platform::ReadWholeFile(final_path), book);
  std::string location;
  library::BookDatabase books("");
  EXPECT_EQ(books.Location(id_, &location), 1);
  EXPECT_NE(location.find(id_), std::string::npos) << location;
  EXPECT_EQ(bookfile::LocateBookFile(folders, id_), final_path);

  // Asked again, the book is already here: registered again, finished again.
  EXPECT_NE(downloads_->center().TakeFinished().find("id=\"" + id_ + "\""), std::string::npos);
  downloads_->RequestDownload(store_->DownloadRequestUrl(id_), "U1");
  ASSERT_TRUE(WaitFor([&] {
    return downloads_->center().TakeFinished().find("id=\"" + id_ + "\"") != std::string::npos;
  }));
  EXPECT_TRUE(failures().empty());
}

TEST_F(ShelfDownloadListTest, AFailedRequestIsReportedAndStopEndsEverything) {
  downloads_->RequestDownload(store_->Url("/books/missing.xml?x=1"), "U1");
  ASSERT_TRUE(WaitFor([&] { return !failures().empty(); }));
  EXPECT_EQ(failures()[0], store_->Url("/books/missing.xml?x=1&uid=U1"));

  // A request that would take long is cut short by the server's stop.
  platform::testing::WriteTestFile(home_->path() + "store/slow.xml", std::string(100000, ' ') + "<A/>");
  ASSERT_TRUE(store_->SetFault("slow", "throttle=1000"));
  downloads_->RequestDownload(store_->Url("/books/slow.xml?x=1"), "U1");
  auto start = std::chrono::steady_clock::now();
  StopServer();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(failures().size(), 1u);  // nothing reported while stopping
}

}  // namespace
}  // namespace downloads
