// SPDX-License-Identifier: MIT
#include "cmdserver/channel_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cmdserver/local_command_server.h"
#include "cmdserver/test_client.h"
#include "common/codecs.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace cmdserver {
namespace {

using testing::BodyOf;
using testing::Exchange;
using testing::PostRequest;

// The transport as a page drives it: real requests to a real server.
class ChannelServiceTest : public ::testing::Test {
 protected:
  // Starts a real server whose command table is service_, with one channel for window "shelf"
  // attached before Start.
  void SetUp() override {
    LocalCommandServer::Options options;
    options.commands = &service_;
    options.ports.first_port = testing::FreePort();
    options.rules.log_path = home_.path() + "server.log";
    options.rules.access_key = &key_;
    server_ = std::make_unique<LocalCommandServer>(std::move(options));
    channel_ = std::make_shared<PageChannel>("shelf");
    service_.Attach(channel_);
    ASSERT_TRUE(server_->Start(home_.path() + "Books"));
  }
  // Every request carries the key's secret as vkey, which Event must keep out of the fields it
  // posts.
  std::string Post(const std::string& body) {
    uint16_t port = static_cast<uint16_t>(server_->port());
    return std::string(
        BodyOf(Exchange(port, PostRequest(port, "/", body + "&vkey=" + key_.secret()))));
  }
  std::string Poll(uint64_t after) {
    return Post("do=channelPoll&channel=" + channel_->id() + "&after=" + std::to_string(after));
  }
  // Bytes travel base64-encoded and then form-encoded, the base64 layer being what Upload decodes.
  std::string Upload(const std::string& params, std::string_view bytes) {
    return Post("do=channelUpload&channel=" + channel_->id() + "&" + params + "&data=" +
                common::UrlEncodeForm(common::EncodeBase64(bytes)));
  }

  platform::testing::ScopedHome home_;
  AccessKey key_;
  // A 100 ms poll wait keeps empty polls short.
  ChannelService service_{&key_, nullptr, "zh-CN", std::chrono::milliseconds(100)};
  std::shared_ptr<PageChannel> channel_;
  // Declared last so it is destroyed first, before the service and key it was given.
  std::unique_ptr<LocalCommandServer> server_;
};

TEST_F(ChannelServiceTest, CallsArriveInOrderAndALostPollIsAnsweredAgain) {
  // No call within 100 ms: the poll ends with an empty list.
  EXPECT_EQ(Poll(0), R"({"calls":[]})");  // nothing within the wait
  channel_->Call("TGotoFrame", common::JsonObject().Text("target", "OutCTRL").Number("frame", 4));
  channel_->Call("SetVariable",
                 common::JsonObject().Text("name", "info_xml_str").Text("value", "<Info a=\"1\"/>"));
  // Calls are numbered from 1 in the order made, with their fields after seq and call.
  const std::string both =
      R"({"calls":[{"seq":1,"call":"TGotoFrame","target":"OutCTRL","frame":4},)"
      R"({"seq":2,"call":"SetVariable","name":"info_xml_str","value":"\u003cInfo a=\"1\"/\u003e"}]})";
  EXPECT_EQ(Poll(0), both);
  // Asking again from 0 gives the same answer, so taking calls does not drop them.
  EXPECT_EQ(Poll(0), both);  // the answer was lost: the page asks again from 0
  // after=1 skips seq 1 and returns only seq 2.
  EXPECT_EQ(Poll(1), R"({"calls":[{"seq":2,"call":"SetVariable","name":"info_xml_str",)"
                     R"("value":"\u003cInfo a=\"1\"/\u003e"}]})");
  EXPECT_EQ(Poll(2), R"({"calls":[]})");
  // A waiting poll is answered as soon as a call comes.
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel_->Call("tour", common::JsonObject().Bool("show", true));
  });
  EXPECT_EQ(Poll(2), R"({"calls":[{"seq":3,"call":"tour","show":true}]})");
  later.join();
}

TEST_F(ChannelServiceTest, NewestDownloadListReplacesOneNotTakenYet) {
  // Calls carrying the key sXmlDownloadInfo replace an earlier one not yet taken.
  auto push = [this](const char* list) {
    channel_->Call("SetVariable",
                   common::JsonObject().Text("name", "sXmlDownloadInfo").Text("value", list),
                   "sXmlDownloadInfo");
  };
  push("<Root a/>");
  channel_->Call("TGotoFrame", common::JsonObject().Number("frame", 3));
  push("<Root b/>");
  // The first list (seq 1) is gone; the frame call keeps seq 2 and the newest list follows as seq
  // 3.
  std::string calls = Poll(0);
  EXPECT_EQ(calls.find("<Root a"), std::string::npos) << calls;
  EXPECT_NE(calls.find(R"({"seq":2,"call":"TGotoFrame","frame":3},{"seq":3,)"), std::string::npos)
      << calls;
}

TEST_F(ChannelServiceTest, EventsReachTheWindowWithTheirFields) {
  std::atomic<int> woken{0};
  // Counts wake-ups: each posted event calls it once.
  channel_->set_on_event([&woken] { ++woken; });
  EXPECT_EQ(Post("do=channelEvent&channel=" + channel_->id() +
                 "&event=flash&command=OpenBook&args=Vellum%2Cbk-1"),
            R"({"ok":true})");
  EXPECT_EQ(Post("do=channelEvent&channel=" + channel_->id() + "&event=answer&id=7&value=yes"),
            R"({"ok":true})");
  EXPECT_EQ(woken.load(), 2);
  auto first = channel_->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "flash");
  EXPECT_EQ(first->Get("command"), "OpenBook");
  // %2C arrives decoded as a comma.
  EXPECT_EQ(first->Get("args"), "Vellum,bk-1");
  EXPECT_EQ(first->Get("vkey"), "");  // the secret stays with the transport
  auto second = channel_->Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Get("id"), "7");
  EXPECT_FALSE(channel_->Next());
  // Without an event name, or for a channel nobody attached, nothing arrives.
  EXPECT_NE(Post("do=channelEvent&channel=" + channel_->id()).find("refused"), std::string::npos);
  EXPECT_EQ(Post("do=channelEvent&channel=other&event=flash"), R"({"closed":true})");
  EXPECT_FALSE(channel_->Next());
}

TEST_F(ChannelServiceTest, UploadsArriveInPiecesInOrder) {
  EXPECT_NE(Upload("batch=b1&file=0&name=a.vellum&offset=0&last=1", "x").find("refused"),
            std::string::npos);  // the window takes no uploads yet
  const std::string folder = home_.path() + "Uploads";
  channel_->set_upload_folder(folder);
  // 300000 bytes go as a 200000-byte first piece and a 100000-byte last one.
  const std::string bytes(300000, 'v');
  EXPECT_EQ(Upload("batch=b1&file=0&name=Moon%20Garden.vellum&offset=0",
                   std::string_view(bytes).substr(0, 200000)),
            R"({"ok":true})");
  // A piece that skips ahead or comes again is refused; the file stays whole.
  EXPECT_NE(Upload("batch=b1&file=0&name=Moon%20Garden.vellum&offset=250000", "zz").find("offset"),
            std::string::npos);
  // The part file still holds 200000 bytes, so the piece at offset 200000 fits and last=1 renames
  // it.
  EXPECT_EQ(Upload("batch=b1&file=0&name=Moon%20Garden.vellum&offset=200000&last=1",
                   std::string_view(bytes).substr(200000)),
            R"({"ok":true})");
  std::vector<std::string> uploads = channel_->TakeUploads("b1");
  ASSERT_EQ(uploads.size(), 1u);
  // The target is the file token, a dash and the decoded name, inside the batch folder.
  EXPECT_EQ(uploads[0], folder + "/b1/0-Moon Garden.vellum");
  EXPECT_EQ(platform::ReadWholeFile(uploads[0]).value_or(""), bytes);
  // Taking a batch empties it.
  EXPECT_TRUE(channel_->TakeUploads("b1").empty());

  // Each fails a different check: a batch with dots and a slash, names with ".." or an encoded
  // slash, a file with a slash, and an offset that does not parse.
  for (const char* params : {"batch=../x&file=0&name=a.vellum&offset=0&last=1",
                             "batch=b2&file=0&name=../../a.vellum&offset=0&last=1",
                             "batch=b2&file=0&name=a%2Fb.vellum&offset=0&last=1",
                             "batch=b2&file=0&name=..&offset=0&last=1",
                             "batch=b2&file=x/y&name=a.vellum&offset=0&last=1",
                             "batch=b2&file=0&name=a.vellum&offset=-1&last=1"}) {
    EXPECT_NE(Upload(params, "x").find("refused"), std::string::npos) << params;
  }
  // Nothing refused reached the batch.
  EXPECT_TRUE(channel_->TakeUploads("b2").empty());
}

TEST_F(ChannelServiceTest, ClosedChannelHandsOutItsLastCallsThenEndsPollsAtOnce) {
  channel_->Call("end", common::JsonObject().Number("result", 1));
  channel_->Close();
  // Bounds both polls; 5 s is far above the 100 ms wait.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Poll(0), R"({"calls":[{"seq":1,"call":"end","result":1}]})");
  // With the last call already taken and the channel closed, the poll answers closed.
  EXPECT_EQ(Poll(1), R"({"closed":true})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A call made after Close returns 0.
  EXPECT_EQ(channel_->Call("tour"), 0u);
}

}  // namespace
}  // namespace cmdserver
