// SPDX-License-Identifier: MIT
#include "cmdserver/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "cmdserver/test_client.h"
#include "cmdserver/time_text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace cmdserver {
namespace {

using testing::BodyOf;
using testing::Exchange;
using testing::GetRequest;
using testing::PostRequest;

// Answers by path and remembers the last request's parameters.
class RecordingHandler : public CommandHandler {
 public:
  void Dispatch(const CommandRequest& request, CommandResponse* response) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++calls_;
      last_do_ = request.Get("do");
      last_value_ = request.Get("value");
    }
    const std::string& path = request.path();
    if (!request.Get("do").empty()) {
      response->SetBody("command " + request.Get("do"));
    } else if (path == "/plain") {
      response->SetBody("plain answer");
    } else if (path == "/cached.swf") {
      response->SetStaticBody("FWS-movie");
      response->set_cacheable(true);
    } else if (path == "/moved") {
      response->set_redirect_location("/2/spine1");
    }
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  std::string last_do() {
    std::lock_guard<std::mutex> lock(mu_);
    return last_do_;
  }
  std::string last_value() {
    std::lock_guard<std::mutex> lock(mu_);
    return last_value_;
  }

 private:
  std::mutex mu_;
  int calls_ = 0;
  std::string last_do_;
  std::string last_value_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Run(home_.path() + "root", "index.html", 0, 10000)); }
  uint16_t port() const { return server_.port(); }
  std::string LogText() const {
    return platform::ReadWholeFile(home_.path() + "server.log").value_or("");
  }

  platform::testing::ScopedHome home_;
  RecordingHandler handler_;
  HttpServer server_{handler_, home_.path() + "server.log"};
};

// Replaces the value of each date header by "<date>" after checking that it
// is the current time (or a day ahead, for Expires).
std::string WithoutDates(std::string answer) {
  int64_t now = platform::UnixNow();
  for (std::string header : {"\r\nDate: ", "\r\nExpires: "}) {
    size_t start = answer.find(header);
    if (start == std::string::npos) continue;
    start += header.size();
    size_t end = answer.find("\r\n", start);
    std::string value = answer.substr(start, end - start);
    int64_t base = header == "\r\nExpires: " ? now + 86400 : now;
    bool near = false;
    for (int64_t t = base - 5; t <= base + 1; ++t) near = near || value == FormatHttpDate(t);
    EXPECT_TRUE(near) << header << value;
    answer.replace(start, end - start, "<date>");
  }
  return answer;
}

TEST_F(HttpServerTest, ParseRequestReadsMethodPathAndParameters) {
  const struct {
    const char* text;
    const char* path;
    CommandRequest::Method method;
    const char* status;
    const char* do_value;
    const char* other;  // value of parameter "x"
  } cases[] = {
      {"GET /?do=onTest HTTP/1.1\r\nHost: h\r\n\r\n", "/", CommandRequest::Method::kGet, "",
       "onTest", ""},
      {"GET / HTTP/1.1\r\n\r\n", "index.html", CommandRequest::Method::kGet, "", "", ""},
      {"POST / HTTP/1.1\r\nContent-Length: 19\r\n\r\ndo=onTest&X=a%20b+c", "index.html",
       CommandRequest::Method::kPost, "", "onTest", "a b c"},
      {"POST /?do=query HTTP/1.1\r\n\r\ndo=body&x=1", "/", CommandRequest::Method::kPost, "",
       "query", "1"},
      {"HEAD /?do=onTest HTTP/1.1\r\n\r\n", "/mna.html", CommandRequest::Method::kGet,
       "501 Not Implemented", "", ""},
      {"GET /a.b/c?DO=Spine&=empty&novalue&x=%E4%B8%AD&x=%3c%GG HTTP/1.1\r\n\r\n", "/a.b/c",
       CommandRequest::Method::kGet, "", "Spine", "<"},
      {"GET /p?do=cut\r\nHost: h\r\n\r\n", "/p", CommandRequest::Method::kGet, "", "cut", ""},
  };
  for (const auto& c : cases) {
    CommandRequest request("index.html", "/root/");
    ASSERT_TRUE(server_.ParseRequest(c.text, &request)) << c.text;
    EXPECT_EQ(request.path(), c.path) << c.text;
    EXPECT_EQ(request.method(), c.method) << c.text;
    EXPECT_EQ(request.status(), c.status) << c.text;
    EXPECT_EQ(request.Get("Do"), c.do_value) << c.text;
    EXPECT_EQ(request.Get("x"), c.other) << c.text;
  }
  CommandRequest request("index.html", "/root/");
  ASSERT_TRUE(server_.ParseRequest("GET /?v=%E4%B8%AD HTTP/1.1\r\n\r\n", &request));
  EXPECT_EQ(request.Get("v"), "\xE4\xB8\xAD");
  EXPECT_FALSE(server_.ParseRequest("GARBAGE\r\n\r\n", &request));
  EXPECT_NE(LogText().find("No 'space' found in Request String #2.\t[ParseRequest]\t[0]\n"),
            std::string::npos);
}

TEST_F(HttpServerTest, TheFourLayoutsGoOutByteForByte) {
  EXPECT_EQ(Exchange(port(), GetRequest(port(), "/plain")),
            "HTTP/1.1 200 OK\r\nServer: Kestrel HTTP\r\nAccept-Ranges: bytes\r\n"
            "Cache-Control: no-cache\r\nContent-Length: 12\r\nConnection: close\r\n"
            "Content-Type: text/html\r\n\r\nplain answer");
  EXPECT_EQ(WithoutDates(Exchange(port(), GetRequest(port(), "/cached.swf"))),
            "HTTP/1.1 200 OK\r\nServer: Kestrel HTTP\r\nAccept-Ranges: bytes\r\n"
            "Expires: <date>\r\nContent-Length: 9\r\nConnection: close\r\n"
            "Content-Type: application/x-shockwave-flash\r\n\r\nFWS-movie");
  EXPECT_EQ(Exchange(port(), GetRequest(port(), "/moved")),
            "HTTP/1.1 302 Object moved\r\nServer: Microsoft-IIS/5.1\r\nLocation: /2/spine1\r\n"
            "Connection: Keep-Alive\r\nContent-Length: 119\r\nContent-Type: text/html\r\n"
            "Cache-control: private\r\n\r\n<head><title>Object moved</title></head><body>"
            "<h1>Object Moved</h1>This object may be found <a HREF=\"\">here</a>.</body>\r\n");
  EXPECT_EQ(WithoutDates(Exchange(port(), GetRequest(port(), "/nothing.jpg"))),
            "HTTP/1.0 404 Resource not found\r\nContent-Length: 0\r\nContent-Type: text/html\r\n"
            "Date: <date>\r\nServer: MarlinWebServer/0.1b\r\n\r\n");
}

TEST_F(HttpServerTest, EveryAnswerClosesTheConnectionEvenWhenKeepAliveIsAsked) {
  platform::Socket socket = testing::Connect(port());
  ASSERT_TRUE(testing::SendAll(socket, GetRequest(port(), "/plain", "Connection: Keep-Alive\r\n")));
  bool closed = false;
  std::string answer = testing::ReadUntilClosed(socket, 5000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
}

TEST_F(HttpServerTest, APostBodyIsWaitedForUpToItsLength) {
  std::string request = PostRequest(port(), "/", "do=posted&value=%41%42");
  size_t split = request.find("\r\n\r\n") + 4 + 5;
  platform::Socket socket = testing::Connect(port());
  ASSERT_TRUE(testing::SendAll(socket, request.substr(0, split)));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(handler_.calls(), 0);
  ASSERT_TRUE(testing::SendAll(socket, request.substr(split)));
  EXPECT_EQ(BodyOf(testing::ReadUntilClosed(socket)), "command posted");
  EXPECT_EQ(handler_.last_do(), "posted");
  EXPECT_EQ(handler_.last_value(), "AB");
}

TEST_F(HttpServerTest, RequestsFromOtherSitesAreRefusedBeforeTheHandler) {
  const std::string own = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  const std::string refused[] = {
      // DNS rebinding: the browser names the attacker's host.
      "GET /?do=secret HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port()) +
          "\r\n\r\n",
      "GET /?do=secret HTTP/1.1\r\n" + own + "Sec-Fetch-Site: cross-site\r\n\r\n",
      "POST / HTTP/1.1\r\n" + own +
          "Origin: http://attacker.example\r\nContent-Length: 9\r\n\r\ndo=secret",
      "GET /?do=secret HTTP/1.1\r\n\r\n",
  };
  for (const std::string& request : refused) {
    EXPECT_EQ(WithoutDates(Exchange(port(), request)),
              "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\nContent-Type: text/html\r\n"
              "Date: <date>\r\nServer: MarlinWebServer/0.1b\r\n\r\n")
        << request;
  }
  EXPECT_EQ(handler_.calls(), 0);
  EXPECT_NE(LogText().find("Request refused, Host is not the server's own address.\t"
                           "[ProcessRequest]\t[403]\n"),
            std::string::npos);
  EXPECT_NE(LogText().find("Request refused, made by another site."), std::string::npos);
  EXPECT_NE(LogText().find("Request refused, Origin is another site."), std::string::npos);
}

TEST_F(HttpServerTest, AnOversizedBodyIsRefusedBeforeItArrives) {
  std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                     "\r\nContent-Length: 5000000\r\n\r\ndo=onTest";
  EXPECT_EQ(Exchange(port(), head), "");
  EXPECT_EQ(handler_.calls(), 0);
  EXPECT_NE(LogText().find("Request larger than the limit.\t[ClientThread]\t[1048576]\n"),
            std::string::npos);
}

TEST_F(HttpServerTest, ARequestLineWithoutABlankGetsNoAnswer) {
  EXPECT_EQ(Exchange(port(), "GARBAGE\r\n\r\n"), "");
  EXPECT_NE(LogText().find("No 'space' found in Request String #2"), std::string::npos);
}

}  // namespace
}  // namespace cmdserver
