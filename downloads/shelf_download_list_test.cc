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
#include "platform/threads.h"

namespace downloads {
namespace {

// The fixture relies on StoreFixture for `home_`, `folder_`, `id_` and `store_`.
class ShelfDownloadListTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ShelfDownloadList::Options list;
    // The flag is atomic because request threads poll it while StopServer clears it from the test
    // thread.
    list.server_running = [this] { return server_running_.load(); };
    list.program_directory = home_->path();
    // The report callbacks run on request threads and on the center's worker, so they record under
    // `mu_`.
    list.report_failure = [this](const std::string& url) {
      std::lock_guard<std::mutex> lock(mu_);
      failures_.push_back(url);
    };
    list.report_refused = [this](const std::string& name, int status) {
      std::lock_guard<std::mutex> lock(mu_);
      told_.push_back(name + " refused " + std::to_string(status));
    };
    list.report_already_here = [this](const std::vector<std::string>& names) {
      std::lock_guard<std::mutex> lock(mu_);
      for (const std::string& name : names) told_.push_back(name + " already here");
    };
    // Passes every 50 ms and retries after 100 ms keep the center's work within the tests' waits.
    list.timing.pass_interval = std::chrono::milliseconds(50);
    list.timing.retry_interval = std::chrono::milliseconds(100);
    // The folder tree must exist before the list is made, because the constructor loads the
    // center's list at once.
    common::CreateFolderTree(folder_);
    server_running_ = true;
    downloads_ = std::make_unique<ShelfDownloadList>(folder_, list);
  }
  // The command server's stop: the running flag first, then the list.
  void StopServer() {
    server_running_ = false;
    // Because `server_running_` is already false, running fetches see it and end, so Stop does not
    // wait for them to time out.
    downloads_->Stop();
  }
  // Every test ends with the server's stop, even one that left early through an ASSERT.
  void TearDown() override { StopServer(); }
  // The accessors return copies taken under the lock, so a test reads a consistent snapshot.
  std::vector<std::string> failures() {
    std::lock_guard<std::mutex> lock(mu_);
    return failures_;
  }
  std::vector<std::string> told() {
    std::lock_guard<std::mutex> lock(mu_);
    return told_;
  }

  std::atomic<bool> server_running_{false};
  std::unique_ptr<ShelfDownloadList> downloads_;
  std::mutex mu_;
  std::vector<std::string> failures_;
  std::vector<std::string> told_;
};

TEST_F(ShelfDownloadListTest, ARequestedBookArrivesInTheLibrary) {
  // The store serves a 200000-byte container under `id_`.
  std::string book = testing::MakeTestContainer(id_, 200000);
  platform::testing::WriteTestFile(StoreFile(id_), book);
  downloads_->RequestDownload(store_->DownloadRequestUrl(id_), "U1");
  bookfile::BookFolders folders{home_->path(), folder_};
  std::string final_path = bookfile::BookFilePath(folder_, id_);
  ASSERT_TRUE(WaitFor([&] {
    // The test treats `downloads="True"` in the list text as the sign that the book has been
    // finished.
    return downloads_->center().ListText().find("downloads=\"True\"") != std::string::npos;
  }));
  // The final file holds exactly the bytes the store served.
  EXPECT_EQ(platform::ReadWholeFile(final_path), book);
  std::string location;
  library::BookDatabase books("");
  // The library must return a location that contains the book id.
  EXPECT_EQ(books.Location(id_, &location), library::LibraryStatus::kDone);
  EXPECT_NE(location.find(id_), std::string::npos) << location;
  // Looking the book up through the same folders must find the final path.
  EXPECT_EQ(bookfile::LocateBookFile(folders, id_), final_path);

  // Asked again, the book is already here: registered again, finished again.
  EXPECT_NE(downloads_->center().TakeFinished().find("id=\"" + id_ + "\""), std::string::npos);
  // The container is already in the library, so this second request is expected to finish the book
  // again rather than fetch it.
  downloads_->RequestDownload(store_->DownloadRequestUrl(id_), "U1");
  ASSERT_TRUE(WaitFor([&] {
    return downloads_->center().TakeFinished().find("id=\"" + id_ + "\"") != std::string::npos;
  }));
  // The already-here path reports no failure.
  EXPECT_TRUE(failures().empty());
  // ... and the user is told that nothing was downloaded.
  ASSERT_TRUE(WaitFor([&] { return !told().empty(); }));
  // Only one notice is expected, naming the book as already here.
  EXPECT_EQ(told().size(), 1u);
  EXPECT_NE(told()[0].find(" already here"), std::string::npos) << told()[0];
}

TEST_F(ShelfDownloadListTest, AFailedRequestIsReportedAndStopEndsEverything) {
  downloads_->RequestDownload(store_->Url("/books/missing.xml?x=1"), "U1");
  ASSERT_TRUE(WaitFor([&] { return !failures().empty(); }));
  // The reported address is the fetched one, which has `&uid=U1` appended to the request's
  // address.
  EXPECT_EQ(failures()[0], store_->Url("/books/missing.xml?x=1&uid=U1"));

  // A request that would take long is cut short by the server's stop.
  platform::testing::WriteTestFile(home_->path() + "store/slow.xml", std::string(100000, ' ') + "<A/>");
  ASSERT_TRUE(store_->SetFault("slow", "throttle=1000"));
  downloads_->RequestDownload(store_->Url("/books/slow.xml?x=1"), "U1");
  auto start = std::chrono::steady_clock::now();
  StopServer();
  // Stop returns within 5 seconds because the slow fetch ends once `server_running_` is false.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The cut-short request is not reported, because `stopped_` is set before the requests are
  // stopped.
  EXPECT_EQ(failures().size(), 1u);  // nothing reported while stopping
}

TEST_F(ShelfDownloadListTest, ABookTheStoreDoesNotHaveFailsWithItsReason) {
  // The store names the book, but has no container for it.
  downloads_->RequestDownload(store_->DownloadRequestUrl(id_), "U1");
  // The error flag appears in the list text after the store refuses the container.
  ASSERT_TRUE(WaitFor([&] {
    return downloads_->center().ListText().find("error=\"True\"") != std::string::npos;
  })) << downloads_->center().ListText();
  ASSERT_EQ(told().size(), 1u);
  // The store's 404 reaches the user through `report_refused`.
  EXPECT_NE(told()[0].find(" refused 404"), std::string::npos) << told()[0];
  EXPECT_TRUE(failures().empty()) << "the request itself added the book";
  // In error it waits for the user, without asking the store again.
  const size_t asked = BookLog(id_).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(BookLog(id_).size(), asked);
}

TEST_F(ShelfDownloadListTest, ManyRequestsToASlowStoreUseAFewThreads) {
  platform::testing::WriteTestFile(home_->path() + "store/crawl.xml",
                                   std::string(100000, ' ') + "<A/>");
  ASSERT_TRUE(store_->SetFault("crawl", "throttle=1000"));
  // The thread count is taken after the list and its center already exist, so only new threads
  // count against the limit.
  const size_t baseline = platform::ProcessThreadCount();
  constexpr int kRequests = 300;
  for (int i = 0; i < kRequests; ++i)
    downloads_->RequestDownload(store_->Url("/books/crawl.xml?n=" + std::to_string(i)), "U1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The pool may add at most 4 threads, however many requests wait.
  EXPECT_LE(platform::ProcessThreadCount(), baseline + ShelfDownloadList::kRequestWorkers);
  // Those past the waiting ones are refused and reported at once.
  EXPECT_GE(failures().size(), kRequests - ShelfDownloadList::kRequestWorkers -
                                   ShelfDownloadList::kMaxWaitingRequests);
  auto start = std::chrono::steady_clock::now();
  StopServer();
  // The four running fetches end when the server stops and the waiting requests are dropped, so
  // the stop takes well under 5 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace downloads
