// SPDX-License-Identifier: MIT
#include "cmdserver/local_command_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <span>
#include <vector>

#include "cmdserver/first_port.h"
#include "cmdserver/test_client.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/testing/scoped_home.h"
#include "platform/threads.h"

namespace cmdserver {

// Compiled into the test binary from testdata/ (see CMakeLists.txt).
std::span<const EmbeddedResource> TestProgramResources();

namespace {

using testing::BodyOf;
using testing::Exchange;
using testing::GetRequest;

constexpr std::string_view kMovie = "FWS-program-movie";

// A command and two documents of the program's own: "/Movie.swf", and
// "/own/" whose names it claims without an answer.
class TableHandler : public CommandHandler {
 public:
  void Dispatch(const CommandRequest& request, CommandResponse* response) override {
    if (request.Get("do") == "spine") {
      response->SetBody("<Page uid=\"" + request.Get("uid") + "\"/>");
      response->set_content_type("text/xml");
    }
  }
  bool ServeDocument(const CommandRequest& request, CommandResponse* response) override {
    if (request.path() == "/Movie.swf") {
      response->SetStaticBody(kMovie);
      return true;
    }
    return request.path().starts_with("/own/");
  }
};

// Listening sockets that keep ports busy for a test.
class PortHolder {
 public:
  bool Hold(uint16_t port) {
    int error = 0;
    platform::Socket s = platform::Socket::CreateTcp(&error);
    if (s.Bind({platform::kLoopbackAddress, port}) != 0 || s.Listen() != 0) return false;
    held_.push_back(std::move(s));
    return true;
  }
  void Release() { held_.clear(); }

 private:
  std::vector<platform::Socket> held_;
};

// A first port for which `count` ports in steps of kPortStep can be held, and
// the next one in the series is free; the ports are held on return.
uint16_t HoldSeries(PortHolder* holder, int count) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint16_t first = static_cast<uint16_t>(20000 + (testing::FreePort() % 10000));
    bool all = true;
    for (int i = 0; i < count && all; ++i) all = holder->Hold(first + i * kPortStep);
    if (all && testing::FreePort() != 0) {
      PortHolder probe;
      if (probe.Hold(first + count * kPortStep)) return first;
    }
    holder->Release();
  }
  ADD_FAILURE() << "no free series of ports";
  return 0;
}

class LocalCommandServerTest : public ::testing::Test {
 protected:
  // The shelf's port search from `first_port`.
  LocalCommandServer::Options MakeOptions(uint16_t first_port) {
    LocalCommandServer::Options options;
    options.commands = &table_;
    options.resources = TestProgramResources();
    options.ports = AutoChangePortPolicy(first_port);
    options.rules.log_path = home_.path() + "DEDoduvu.log";
    return options;
  }
  void StartServer() {
    server_ = std::make_unique<LocalCommandServer>(MakeOptions(testing::FreePort()));
    ASSERT_TRUE(server_->Start(home_.path() + "Books"));
  }
  uint16_t port() const { return static_cast<uint16_t>(server_->port()); }
  std::string Get(std::string_view target) { return Exchange(port(), GetRequest(port(), target)); }
  std::string LogText() const {
    return platform::ReadWholeFile(home_.path() + "DEDoduvu.log").value_or("");
  }

  platform::testing::ScopedHome home_;
  TableHandler table_;
  std::unique_ptr<LocalCommandServer> server_;
};

TEST_F(LocalCommandServerTest, SelfTestAndCommandsByGetAndPost) {
  StartServer();
  EXPECT_EQ(Get("/?do=onTest"),
            "HTTP/1.1 200 OK\r\nServer: Kestrel HTTP\r\nAccept-Ranges: bytes\r\n"
            "Cache-Control: no-cache\r\nContent-Length: 2\r\nConnection: close\r\n"
            "Content-Type: text/html\r\n\r\nOK");
  EXPECT_EQ(BodyOf(Exchange(port(), testing::PostRequest(port(), "/", "do=onTest"))), "OK");
  EXPECT_EQ(BodyOf(Get("/?DO=onTest")), "OK");                  // names ignore case
  EXPECT_NE(Get("/?do=ONTEST").find(" 404 Resource not found"), std::string::npos);
  std::string page = Get("/?do=spine&uid=AB%2BC&cata=velRecent");
  EXPECT_NE(page.find("Content-Type: text/xml\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(page), "<Page uid=\"AB+C\"/>");
  EXPECT_NE(Get("/?do=unknown").find(" 404 Resource not found"), std::string::npos);
  std::string head = "HEAD /?do=onTest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                     "\r\n\r\n";
  EXPECT_EQ(Exchange(port(), head).rfind("HTTP/1.0 404 Resource not found\r\n", 0), 0u);
}

TEST_F(LocalCommandServerTest, ProgramDocumentsFirstThenResources) {
  platform::testing::WriteTestFile(home_.path() + "own/file.txt", "a file");
  StartServer();
  std::string movie = Get("/Movie.swf");
  EXPECT_EQ(BodyOf(movie), kMovie);
  EXPECT_NE(movie.find("Content-Type: application/x-shockwave-flash\r\n"), std::string::npos);
  EXPECT_EQ(movie.find("Expires: "), std::string::npos);
  // A path the program claims is never looked for elsewhere.
  EXPECT_NE(Get("/own/file.txt").find(" 404 Resource not found"), std::string::npos);

  std::string bookstand = Get("/0/BOOKSTAND.SWF");
  EXPECT_EQ(BodyOf(bookstand), std::string_view("FWS\x0a\x00\x01"
                                                "bookstand-movie\xff\xfe",
                                                23));
  EXPECT_NE(bookstand.find("Expires: "), std::string::npos);
  EXPECT_NE(bookstand.find("Content-Type: application/x-shockwave-flash\r\n"),
            std::string::npos);
  EXPECT_EQ(BodyOf(Get("/0/sub/NESTED.txt")), "nested resource\n");

  // The server's own policy wins over a program's: no other domain.
  std::string policy = Get("/crossdomain.xml");
  EXPECT_NE(policy.find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(BodyOf(policy).find("<cross-domain-policy>"), std::string::npos);
  EXPECT_EQ(BodyOf(policy).find("allow-access-from domain"), std::string::npos);
  EXPECT_EQ(server_->ResourceByName("crossdomain.XML"), BodyOf(policy));

  for (const char* missing : {"/2/Thumb", "/3/Thumb", "/1/BookStand.swf", "/movie.swf"}) {
    EXPECT_NE(Get(missing).find(" 404 Resource not found"), std::string::npos) << missing;
  }
}

TEST_F(LocalCommandServerTest, PagesOfThePageFolderButNothingElse) {
  platform::testing::WriteTestFile(home_.path() + "index.html", "<html>start</html>");
  platform::testing::WriteTestFile(home_.path() + "ui/page.htm", "a page");
  platform::testing::WriteTestFile(home_.path() + "Data/page.htm", "data page");
  platform::testing::WriteTestFile(home_.path() + "user/data/Vellum/Memberdata", "member");
  platform::testing::WriteTestFile(home_.path() + "empty.txt", "");
  // A link from the install directory to a file outside it.
  ASSERT_EQ(symlink("/etc/passwd", (home_.path() + "link.txt").c_str()), 0);
  StartServer();

  // Only the page folder serves files; the program's default document is
  // one of its built-in resources.
  std::string page = Get("/0/ui/page.htm");
  EXPECT_EQ(BodyOf(page), "a page");
  EXPECT_NE(page.find("Expires: "), std::string::npos);
  for (const char* refused :
       {"/0/../etc/passwd", "/0/Data/../../x", "//etc/passwd", "/0//etc/passwd",
        "/0/%2e%2e/x", "/C:/Windows/win.ini", "/link.txt", "/empty.txt", "/Data/page.htm",
        "/0/Data/page.htm", "/0/user/data/Vellum/Memberdata", "/0/ui/../Data/page.htm", "/",
        "/index.html"}) {
    EXPECT_NE(Get(refused).find(" 404 Resource not found"), std::string::npos) << refused;
  }
}

TEST_F(LocalCommandServerTest, StopEndsEverything) {
  size_t baseline = platform::ProcessThreadCount();
  StartServer();
  EXPECT_TRUE(server_->running());
  int port = server_->port();

  server_->Stop();
  EXPECT_FALSE(server_->running());
  EXPECT_EQ(server_->port(), port);
  EXPECT_EQ(platform::ProcessThreadCount(), baseline);
  EXPECT_EQ(Exchange(static_cast<uint16_t>(port), "GET / HTTP/1.1\r\n\r\n"), "");
}

TEST_F(LocalCommandServerTest, PortSearchSkipsTakenPortsAndStoresTheOneFound) {
  PortHolder holder;
  uint16_t first = HoldSeries(&holder, 2);
  LocalCommandServer server(MakeOptions(first));
  ASSERT_TRUE(server.Start(home_.path() + "Books"));
  EXPECT_EQ(server.port(), first + 4);
  EXPECT_EQ(common::ReadMachineValue("ServerPort"), std::to_string(first + 4));
  uint16_t port = static_cast<uint16_t>(server.port());
  EXPECT_EQ(BodyOf(Exchange(port, GetRequest(port, "/?do=onTest"))), "OK");
}

TEST_F(LocalCommandServerTest, PortSearchGivesUpAfterTwentyPorts) {
  PortHolder holder;
  uint16_t first = HoldSeries(&holder, kMaxPortAttempts);
  LocalCommandServer server(MakeOptions(first));
  EXPECT_FALSE(server.Start(home_.path() + "Books"));
  EXPECT_EQ(server.port(), first + (kMaxPortAttempts - 1) * kPortStep);
  EXPECT_EQ(common::ReadMachineValue("ServerPort"), "");
  EXPECT_NE(LogText().find("bind(...) failure.\t[AcceptThread]"), std::string::npos);
}

TEST_F(LocalCommandServerTest, WithoutAutoChangeOnlyTheFirstPortIsTried) {
  ASSERT_TRUE(common::WriteMachineDword("AutoChange", 0));
  PortHolder holder;
  uint16_t first = HoldSeries(&holder, 1);
  LocalCommandServer server(MakeOptions(first));
  EXPECT_FALSE(server.Start(home_.path() + "Books"));
  EXPECT_EQ(server.port(), first);

  holder.Release();
  EXPECT_TRUE(server.Start(home_.path() + "Books"));
  EXPECT_FALSE(server.Start(home_.path() + "Books"));  // already running
  EXPECT_EQ(common::ReadMachineValue("ServerPort"), "");  // only a search stores it
}

TEST_F(LocalCommandServerTest, OtherSitesAreRefused) {
  StartServer();
  std::string rebinding = "GET /?do=onTest HTTP/1.1\r\nHost: attacker.example:" +
                          std::to_string(port()) + "\r\n\r\n";
  EXPECT_NE(Exchange(port(), rebinding).find("HTTP/1.0 403 Forbidden\r\n"), std::string::npos);
  std::string cross = GetRequest(port(), "/0/BookStand.swf", "Sec-Fetch-Site: cross-site\r\n");
  EXPECT_NE(Exchange(port(), cross).find("HTTP/1.0 403 Forbidden\r\n"), std::string::npos);
}

}  // namespace
}  // namespace cmdserver
