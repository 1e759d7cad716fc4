// SPDX-License-Identifier: MIT
#include "cmdserver/access_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cmdserver/channel_service.h"
#include "cmdserver/local_command_server.h"
#include "cmdserver/test_client.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace cmdserver {
namespace {

using testing::BodyOf;
using testing::Exchange;
using testing::GetRequest;
using testing::PostRequest;

// Answers only "spine", echoing uid into the body, so a body tells a command that reached the
// handler apart from a refused one.
class EchoCommands : public CommandHandler {
 public:
  void Dispatch(const CommandRequest& request, CommandResponse* response) override {
    if (request.Get("do") == "spine") response->SetBody("shelf of " + request.Get("uid"));
  }
};

// A server as another local user meets it: the program's pages, its data
// files and commands, guarded by a per-run secret.
class AccessKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::WriteTestFile(home_.path() + "ui/shelf/shelf.html", "<html>shelf</html>");
    platform::testing::WriteTestFile(home_.path() + "ui/channel/channel.js", "export {}");
    // A data file outside ui/; it must stay unreadable with or without the key.
    platform::testing::WriteTestFile(home_.path() + "Data/velshelf.sdb", "SQLite format 3");
    // It lies under ui/ but has an extension outside the page list, so it tests the extension
    // check on its own.
    platform::testing::WriteTestFile(home_.path() + "ui/notes.txt", "not a page file");
    LocalCommandServer::Options options;
    options.commands = &channels_;
    options.ports.first_port = testing::FreePort();
    options.rules.log_path = home_.path() + "server.log";
    // The same key_ goes to the server's rules and to channels_, so the secret the server demands
    // is the one a launch code hands out.
    options.rules.access_key = &key_;
    server_ = std::make_unique<LocalCommandServer>(std::move(options));
    channel_ = std::make_shared<PageChannel>("shelf");
    channels_.Attach(channel_);
    // An ASSERT in SetUp stops the test before any request is sent to a server that did not start.
    ASSERT_TRUE(server_->Start(home_.path() + "Books"));
  }
  uint16_t port() const { return static_cast<uint16_t>(server_->port()); }
  std::string Get(std::string_view target, std::string_view headers = "") {
    return Exchange(port(), GetRequest(port(), target, headers));
  }
  // rfind(prefix, 0) is a starts-with test; either HTTP version counts, since only the 403 status
  // matters.
  static bool Forbidden(const std::string& answer) {
    return answer.rfind("HTTP/1.1 403 Forbidden\r\n", 0) == 0 ||
           answer.rfind("HTTP/1.0 403 Forbidden\r\n", 0) == 0;
  }

  platform::testing::ScopedHome home_;
  AccessKey key_;
  EchoCommands commands_;
  // Members are built in declaration order, so key_ and commands_ exist before channels_ takes
  // their addresses; server_, declared last, is destroyed first, before the objects it points to.
  ChannelService channels_{&key_, &commands_, "en", std::chrono::milliseconds(50)};
  std::shared_ptr<PageChannel> channel_;
  std::unique_ptr<LocalCommandServer> server_;
};

TEST_F(AccessKeyTest, AnotherLocalClientGetsOnlyThePageFiles) {
  struct Case {
    const char* target;
    bool public_without_key;
  };
  // "/0/ui/../Data" fails the ".." check, notes.txt fails the extension check, and channelPoll is
  // not the one command exempt from the key.
  const Case cases[] = {
      {"/0/ui/shelf/shelf.html", true},
      {"/ui/channel/channel.js", true},
      {"/2/Thumb", true},  // a default image (none here: 404, not 403)
      {"/?do=onTest", false},
      {"/?do=spine&uid=reader", false},
      {"/0/Data/velshelf.sdb", false},
      {"/0/ui/../Data/velshelf.sdb", false},
      {"/0/ui/notes.txt", false},
      {"/?do=channelPoll&channel=x", false},
      {"/?do=spine&uid=reader&vkey=0123", false},  // a wrong key
  };
  // The line ends in CRLF because it is pasted into the raw request's header block.
  const std::string header = "X-Vellum-Key: " + key_.secret() + "\r\n";
  // Each target is tried bare and with a wrong key header; the wrong key must change no verdict.
  for (const Case& c : cases) {
    EXPECT_EQ(Forbidden(Get(c.target)), !c.public_without_key) << c.target;
    EXPECT_EQ(Forbidden(Get(c.target, "X-Vellum-Key: 1234\r\n")), !c.public_without_key)
        << c.target;
  }
  // With the secret, as a header or a parameter, the same requests go through.
  EXPECT_EQ(BodyOf(Get("/?do=onTest", header)), "OK");
  EXPECT_EQ(BodyOf(Get("/?do=spine&uid=reader&vkey=" + key_.secret())), "shelf of reader");
  // The form body carries vkey here, so the parameter is read from a POST body as well as the
  // query.
  EXPECT_EQ(BodyOf(Exchange(port(), PostRequest(port(), "/",
                                                "do=spine&uid=a&vkey=" + key_.secret()))),
            "shelf of a");
  // Data files are not page files: the key does not open them either.
  EXPECT_EQ(BodyOf(Get("/0/Data/velshelf.sdb", header)).find("SQLite"), std::string::npos);
  // Refusals are logged without the secret, right or wrong.
  std::string log = platform::ReadWholeFile(home_.path() + "server.log").value_or("");
  // Refused requests were made above, with the right secret present in other requests, yet the log
  // holds only the fixed refusal text.
  EXPECT_NE(log.find("without the access key"), std::string::npos);
  EXPECT_EQ(log.find(key_.secret()), std::string::npos);
}

TEST_F(AccessKeyTest, LaunchCodeOpensTheChannelOnce) {
  std::string address = channels_.LaunchAddress(*channel_, "/0/ui/shelf/shelf.html");
  ASSERT_EQ(address.rfind("/0/ui/shelf/shelf.html?launch=", 0), 0u);
  // The code follows the first '=', which is the launch one since the page path holds none.
  std::string code = address.substr(address.find('=') + 1);
  EXPECT_EQ(code.find(key_.secret()), std::string::npos);

  // No key is sent: channelOpen is the one command let through without it, and the code pays for
  // the secret.
  std::string opened = std::string(BodyOf(Get("/?do=channelOpen&launch=" + code)));
  EXPECT_NE(opened.find("\"key\":\"" + key_.secret() + "\""), std::string::npos) << opened;
  EXPECT_NE(opened.find("\"channel\":\"" + channel_->id() + "\""), std::string::npos);
  EXPECT_NE(opened.find("\"version\":1"), std::string::npos);
  // Spent: a second page (or a process that read the code) gets nothing.
  for (const std::string& target :
       {"/?do=channelOpen&launch=" + code, std::string("/?do=channelOpen&launch=feed"),
        std::string("/?do=channelOpen&window=shelf")}) {
    // A spent code, an unknown code and a window-based open without the key must all be refused
    // and leak no secret.
    std::string again = std::string(BodyOf(Get(target)));
    EXPECT_NE(again.find("\"refused\":true"), std::string::npos) << target;
    EXPECT_EQ(again.find(key_.secret()), std::string::npos) << target;
  }
  // A reloaded page opens its window's channel again with the secret.
  std::string reopened = std::string(BodyOf(Exchange(
      port(), PostRequest(port(), "/", "do=channelOpen&window=shelf&vkey=" + key_.secret()))));
  // With the secret, naming the window alone reopens the same channel id.
  EXPECT_NE(reopened.find("\"channel\":\"" + channel_->id() + "\""), std::string::npos);
}

TEST_F(AccessKeyTest, KeyFileIsTheOwnersOnly) {
  std::string path = AccessKeyFilePath("VelShelf");
  ASSERT_TRUE(key_.WriteKeyFile(path));
  EXPECT_EQ(platform::ReadWholeFile(path).value_or(""), key_.secret());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Each AccessKey draws its own random secret.
  AccessKey other;
  EXPECT_NE(other.secret(), key_.secret());
  // kSecretBytes is 32 and the token is hex, two characters per byte, so 64.
  EXPECT_EQ(key_.secret().size(), 64u);
}

}  // namespace
}  // namespace cmdserver
