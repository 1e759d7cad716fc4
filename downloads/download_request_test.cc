// SPDX-License-Identifier: MIT
#include "downloads/download_request.h"

#include <gtest/gtest.h>

#include "common/file_routines.h"
#include "common/http_fetch.h"
#include "downloads/download_list_file.h"
#include "downloads/testing/store_fixture.h"
#include "downloads/testing/test_books.h"
#include "platform/file_system.h"

namespace downloads {
namespace {

using platform::testing::WriteTestFile;

// Runs RequestDownload against the fixture's store with a center whose host reports it is not
// running. Requests therefore only change the list file, which Queued parses back. Fetch is a real
// HTTP GET with a five-second limit, and every failure report is recorded in order.
class DownloadRequestTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    common::CreateFolderTree(folder_);
    host_ = std::make_unique<testing::TestHost>(folder_, home_->path());
    host_->set_running(false);  // only the list matters here
    center_ = std::make_unique<DownloadCenter>(folder_, host_.get());
    center_->LoadList();
    services_.fetch = [](const std::string& url) {
      return common::HttpGetWithTimeout(url, std::chrono::seconds(5), [] { return true; });
    };
    services_.report_failure = [this](const std::string& url) { failures_.push_back(url); };
  }
  std::vector<DownloadItem> Queued() {
    return ParseDownloadListFile(
        platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or(""));
  }

  std::unique_ptr<testing::TestHost> host_;
  std::unique_ptr<DownloadCenter> center_;
  DownloadRequestServices services_;
  std::vector<std::string> failures_;
};

TEST_F(DownloadRequestTest, QueuesTheAnswerForTheUserBeforeAnyComma) {
  WriteTestFile(StoreFile(id_), testing::MakeTestContainer(id_, 100));
  // The store echoes the uid it was sent; "&" stays inside the value.
  RequestDownload(store_->DownloadRequestUrl(id_), "U&x=1,V", center_.get(), services_);
  EXPECT_TRUE(failures_.empty());
  auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].book_id, id_);
  EXPECT_EQ(queued[0].address, BookUrl(id_));
  EXPECT_EQ(queued[0].users, std::vector<std::string>{"U&x=1"});
}

TEST_F(DownloadRequestTest, TheAnswersUserWins) {
  WriteTestFile(home_->path() + "store/answer.xml",
                "<Answer uid=\"FromStore,Other\"><Download><DownloadUrl>http://h/b</DownloadUrl>"
                "<BookID>b1</BookID></Download></Answer>");
  RequestDownload(store_->Url("/books/answer.xml?x=1"), "", center_.get(), services_);
  EXPECT_TRUE(failures_.empty());
  auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].users, std::vector<std::string>{"FromStore"});
}

TEST_F(DownloadRequestTest, NothingAddedIsReported) {
  std::string missing = store_->Url("/books/missing.xml?x=1");
  // The missing file makes the fetch give an empty body, so the center adds nothing.
  RequestDownload(missing, "U1", center_.get(), services_);
  WriteTestFile(home_->path() + "store/nobooks.xml", "<Answer></Answer>");
  // A well-formed answer with no books also adds nothing.
  RequestDownload(store_->Url("/books/nobooks.xml?x=1"), "U1", center_.get(), services_);
  WriteTestFile(StoreFile(id_), testing::MakeTestContainer(id_, 100));
  RequestDownload(store_->DownloadRequestUrl(id_), "", center_.get(), services_);  // no user
  // Each report is the fetched address, which is the request address plus "&uid=" and the encoded
  // user; an empty user leaves a bare "&uid=".
  EXPECT_EQ(failures_, (std::vector<std::string>{missing + "&uid=U1",
                                                 store_->Url("/books/nobooks.xml?x=1&uid=U1"),
                                                 store_->DownloadRequestUrl(id_) + "&uid="}));
  // None of the three requests put anything on the list.
  EXPECT_TRUE(Queued().empty());
}

}  // namespace
}  // namespace downloads
