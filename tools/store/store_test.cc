// SPDX-License-Identifier: MIT
// The test store's own checks: the download tests rely on each fault mode
// doing exactly what it says.
#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/testing/scoped_home.h"
#include "tools/store/testing/store_process.h"

namespace store {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 300000 bytes of repeating a..z, so every range, drop and corrupted prefix can be compared
    // against known content.
    for (int i = 0; i < 300000; ++i) content_ += static_cast<char>('a' + i % 26);
    platform::testing::WriteTestFile(home_.path() + "store/b1.vellum", content_);
    // The store serves the "store" sub-folder of the temporary home. ASSERT here stops the test
    // when no port was reported.
    store_ = testing::StoreProcess::Start(home_.path() + "store");
    ASSERT_NE(store_, nullptr);
  }
  httplib::Result Fetch(const std::string& range = "") {
    httplib::Client client("127.0.0.1", store_->port());
    httplib::Headers headers;
    // With no range given, no Range header is sent, so the whole file is expected.
    if (!range.empty()) headers.emplace("Range", range);
    return client.Get("/books/b1.vellum", headers);
  }

  platform::testing::ScopedHome home_;
  std::string content_;
  std::unique_ptr<testing::StoreProcess> store_;
};

TEST_F(StoreTest, AnswersRangesWithValidators) {
  auto whole = Fetch();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, content_);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_FALSE(whole->get_header_value("ETag").empty());
  EXPECT_FALSE(whole->get_header_value("Last-Modified").empty());

  auto part = Fetch("bytes=1000-");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  // bytes=1000- runs from byte 1000 to the last byte, index 299999 of 300000.
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 1000-299999/300000");
  EXPECT_EQ(part->body, content_.substr(1000));
  EXPECT_EQ(part->get_header_value("ETag"), whole->get_header_value("ETag"));

  // A start equal to the size lies past the last byte, so the range cannot be satisfied.
  auto past = Fetch("bytes=300000-");
  ASSERT_TRUE(past);
  EXPECT_EQ(past->status, 416);
  // Log entries give method, path, the Range header as sent, the status, and the faults, with "-"
  // when none applied.
  EXPECT_EQ(store_->Log().back(),
            "GET /books/b1.vellum range=bytes=300000- status=416 faults=-");
}

TEST_F(StoreTest, FaultModes) {
  // ignore-range answers as if no Range were sent and drops Accept-Ranges; range-200 below also
  // answers 200 but still advertises byte ranges.
  ASSERT_TRUE(store_->SetFault("b1", "ignore-range"));
  auto r = Fetch("bytes=1000-");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_FALSE(r->has_header("Accept-Ranges"));
  EXPECT_EQ(r->body, content_);

  ASSERT_TRUE(store_->SetFault("b1", "range-200"));
  r = Fetch("bytes=1000-");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(r->body, content_);

  ASSERT_TRUE(store_->SetFault("b1", "not-found"));
  r = Fetch();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_NE(r->body.find("404"), std::string::npos);

  // Options combine with &; count=1 limits the plan to one answer.
  ASSERT_TRUE(store_->SetFault("b1", "corrupt&no-validators&count=1"));
  r = Fetch();
  ASSERT_TRUE(r);
  // corrupt replaces the first 64 bytes with '#' and leaves the rest as it was.
  EXPECT_EQ(r->body.substr(0, 64), std::string(64, '#'));
  EXPECT_EQ(r->body.substr(64), content_.substr(64));
  EXPECT_FALSE(r->has_header("ETag"));
  r = Fetch();  // the counted plan has run out
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, content_);

  ASSERT_TRUE(store_->SetFault("b1", "drop-after=5000&count=1"));
  // The connection is cut after 5000 body bytes; the next fetch succeeds because count=1 has run
  // out.
  EXPECT_FALSE(Fetch());  // the body ends early: the client reports an error
  EXPECT_TRUE(Fetch());

  ASSERT_TRUE(store_->SetFault("b1", "stall-after=100&stall-ms=300&count=1"));
  EXPECT_FALSE(Fetch());
  // An unknown option is refused, and SetFault reports false.
  EXPECT_FALSE(store_->SetFault("b1", "nonsense=1"));
}

TEST_F(StoreTest, ChangeAltersTheFileBeforeTheNextAnswer) {
  ASSERT_TRUE(store_->SetFault("b1", "change&count=1"));
  auto before = Fetch();
  auto after = Fetch();
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->body, content_);
  EXPECT_NE(after->body, content_);
  // All bytes but the last are unchanged, so the change fault alters only the final byte, and both
  // validators must differ.
  EXPECT_EQ(after->body.substr(0, content_.size() - 1), content_.substr(0, content_.size() - 1));
  EXPECT_NE(after->get_header_value("ETag"), before->get_header_value("ETag"));
  EXPECT_NE(after->get_header_value("Last-Modified"), before->get_header_value("Last-Modified"));
}

TEST_F(StoreTest, ServesOnlyPlainNamesOfItsFolder) {
  // A file one level above the store folder, reachable only by leaving it.
  platform::testing::WriteTestFile(home_.path() + "secret", "x");
  httplib::Client client("127.0.0.1", store_->port());
  // An encoded "..", a hidden name and a missing file must all get the same 404.
  for (const char* path : {"/books/..%2Fsecret", "/books/.hidden", "/books/missing.vellum"}) {
    auto r = client.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << path;
  }
}

TEST_F(StoreTest, DownloadAnswerListsTheBooks) {
  httplib::Client client("127.0.0.1", store_->port());
  auto r = client.Get("/download?books=b1,missing&uid=U%26V");
  ASSERT_TRUE(r);
  // The query value U%26V decodes to U&V and must come back XML-escaped in the attribute.
  EXPECT_NE(r->body.find("<Downloads uid=\"U&amp;V\">"), std::string::npos);
  EXPECT_NE(r->body.find("<DownloadUrl>" + store_->Url("/books/b1.vellum") + "</DownloadUrl>"),
            std::string::npos);
  // An id with no file is still listed by its BookID.
  EXPECT_NE(r->body.find("<BookID>missing</BookID>"), std::string::npos);
  // 300000 / 1048576 is about 0.286, which is shown as 0.29 M.
  EXPECT_NE(r->body.find("<FileSize>0.29 M</FileSize>"), std::string::npos);
}

}  // namespace
}  // namespace store

namespace store {
namespace {

TEST_F(StoreTest, KeepsTheReadersReadingTimeLog) {
  httplib::Client client("127.0.0.1", store_->port());
  for (const char* body : {"bookid=B-1&readtime=61&username=reader", "bookid=B-2&readtime=1&username="}) {
    auto r = client.Post("/ReadTimeLog.aspx", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "OK");
  }
  auto times = client.Get("/control/read-times");
  ASSERT_TRUE(times);
  // Bodies come back verbatim and in posting order, each ending in a newline, an empty username
  // included.
  EXPECT_EQ(times->body,
            "bookid=B-1&readtime=61&username=reader\nbookid=B-2&readtime=1&username=\n");
}

}  // namespace
}  // namespace store
