// SPDX-License-Identifier: MIT
#include "common/http_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/http_transfer.h"
#include "platform/testing/test_listener.h"

namespace common {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Loops because send may write only part of the data. MSG_NOSIGNAL keeps a client that has already
// hung up from raising SIGPIPE in the test process; any error simply stops sending.
void Send(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Holds the connection open without sending until the client hangs up.
void WaitForHangUp(int fd) {
  char buf[256];
  // 300 polls of 100 ms bound the wait at 30 s. Data the client sends is read and dropped; recv
  // returning 0 or an error means it hung up.
  for (int i = 0; i < 300; ++i) {  // 30 s at most
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

// A one-connection-at-a-time HTTP server on 127.0.0.1 that records the raw
// bytes of every request and answers each with `answer`, which writes to the
// connection; the server closes it afterwards.
class RawServer {
 public:
  using Answer = std::function<void(int fd)>;

  // With `read_first` false the answer gets the connection untouched (and
  // nothing is recorded), for answers that speak TLS.
  explicit RawServer(Answer answer, bool read_first = true)
      : answer_(std::move(answer)), read_first_(read_first) {
    // Binding port 0 on loopback lets the system choose a free port, which getsockname then reads
    // back. Any failure aborts, since no test can run without its server.
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listen_fd_, 16) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      perror("test server");
      abort();
    }
    port_ = ntohs(addr.sin_port);
    // The serving thread starts only after port_ is known, so port() and Url() are valid as soon
    // as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
  }

  ~RawServer() {
    // Serve sees stop_ within one 50 ms poll, but join still waits for any answer in progress,
    // such as WaitForHangUp.
    stop_ = true;
    thread_.join();
    close(listen_fd_);
  }

  int port() const { return port_; }
  std::string Url(std::string_view object) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(object);
  }
  std::vector<std::string> requests() const {
    // Returns a copy taken under the lock, because the serving thread may append while a test
    // reads.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string last_request() const {
    std::vector<std::string> all = requests();
    return all.empty() ? std::string() : all.back();
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The short poll lets the loop check stop_ regularly instead of blocking in accept forever.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      if (read_first_) {
        std::string request = ReadRequest(fd);
        // The request is recorded before the answer is written, so once a fetch has returned its
        // request is already visible to the test.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
      }
      // Connections are served one at a time; a second client waits in the listen backlog of 16
      // until this answer returns and the socket is closed.
      answer_(fd);
      close(fd);
    }
  }

  // Reads up to the end of the header and a body of the announced length,
  // or whatever came before the client fell silent for a second.
  static std::string ReadRequest(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // One second of silence ends reading, so a client that never finishes its header cannot hold
      // the server forever.
      if (poll(&p, 1, 1000) <= 0) return data;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return data;
      data.append(buf, static_cast<size_t>(n));
      size_t head_end = data.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      size_t body = 0;
      size_t at = data.find("\r\nContent-Length: ");
      // Content-Length is only taken from inside the header block. 18 is the length of
      // "\r\nContent-Length: ", so stoul starts at the first digit. Example: a header ending at
      // offset 100 with length 18 returns once data holds 100 + 4 + 18 = 122 bytes.
      if (at != std::string::npos && at < head_end) body = std::stoul(data.substr(at + 18));
      if (data.size() >= head_end + 4 + body) return data;
    }
  }

  Answer answer_;
  bool read_first_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

RawServer::Answer Reply(std::string raw) {
  // The lambda holds its own copy of raw, so the answer outlives the caller's string.
  return [raw](int fd) { Send(fd, raw); };
}

class HttpFetchTest : public ::testing::Test {
 protected:
  // Loopback traffic never goes through a proxy: every test runs with a
  // proxy that answers nothing and no exception list of the user's.
  static void SetUpTestSuite() {
    // setenv with overwrite 1 replaces any proxy setting the user had, pointing each at port 9 on
    // loopback, where nothing answers.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      setenv(name, "http://127.0.0.1:9", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
  }
};

TEST_F(HttpFetchTest, HeaderBlocks) {
  struct Case {
    const char* url;
    bool post;
    const char* block;
  } cases[] = {
      {"http://store.example/a?b=1", false,
       "Accept:*/*\r\nReferer: http://store.example\r\nAccept-Language: zh-cn\r\n"},
      {"http://store.example:80/a", false,
       "Accept:*/*\r\nReferer: http://store.example\r\nAccept-Language: zh-cn\r\n"},
      {"http://store.example:0/a", false,
       "Accept:*/*\r\nReferer: http://store.example\r\nAccept-Language: zh-cn\r\n"},
      {"http://store.example:8080/a", false,
       "Accept:*/*\r\nReferer: http://store.example:8080\r\nAccept-Language: zh-cn\r\n"},
      {"https://store.example/a", false,
       "Accept:*/*\r\nReferer: https://store.example\r\nAccept-Language: zh-cn\r\n"},
      {"https://store.example:80/a", false,
       "Accept:*/*\r\nReferer: https://store.example:80\r\nAccept-Language: zh-cn\r\n"},
      {"http://store.example:8080/login?u=a%2Bb#top", true,
       "Referer: http://store.example:8080/login?u=a%2Bb#top\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nAccept-Language: zh-cn\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<HttpUrl> url = ParseHttpUrl(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(HttpRequestHeaders(*url, c.url, c.post), c.block);
  }
}

// Requests on the wire carry exactly: request line, Host, the module's name
// as User-Agent, the fixed block, and a POST's Content-Length.
TEST_F(HttpFetchTest, GetSendsExactlyTheFixedHeaders) {
  // The Content-Length lets the client finish without waiting for the server to close.
  RawServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"));
  HttpAnswer answer = HttpFetch(server.Url("/?do=onTest&x=%2B"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "OK");
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  // The whole request is compared byte for byte, so any extra header the client added, or any
  // change in header order, fails this test.
  EXPECT_EQ(server.last_request(),
            "GET /?do=onTest&x=%2B HTTP/1.1\r\n"
            "Host: " + host + "\r\n"
            "User-Agent: common_http_tests\r\n"
            "Accept:*/*\r\n"
            "Referer: http://" + host + "\r\n"
            "Accept-Language: zh-cn\r\n"
            "\r\n");
}

TEST_F(HttpFetchTest, PostSendsTheWholeUrlAsRefererAndTheBodyUnchanged) {
  RawServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nDone"));
  std::string url = server.Url("/member/login.aspx?from=shelf");
  // The body's "%2B" and "+" must go out untouched; its 18 bytes match the Content-Length expected
  // below.
  const std::string body = "user=a%2Bb&pwd=x+y";
  EXPECT_EQ(HttpFetchText(url, body), "Done");
  EXPECT_EQ(server.last_request(),
            "POST /member/login.aspx?from=shelf HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
            "User-Agent: common_http_tests\r\n"
            "Referer: " + url + "\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Accept-Language: zh-cn\r\n"
            "Content-Length: 18\r\n"
            "\r\n" + body);
}

TEST_F(HttpFetchTest, LargePostGoesOutWithoutWaitingForContinue) {
  RawServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"));
  const std::string body(2 * 1024 * 1024, 'a');
  EXPECT_EQ(HttpFetchText(server.Url("/upload"), body), "OK");
  std::string request = server.last_request();
  // RawServer never sends a 100 Continue, so the whole 2 MiB body has to arrive with the header
  // and no Expect line. The GET-only Accept line must be absent as well.
  EXPECT_EQ(request.find("Expect"), std::string::npos);
  EXPECT_EQ(request.find("\r\nAccept:"), std::string::npos);
  // Everything after the blank line must equal the body exactly, so no byte was dropped,
  // re-encoded or chunked.
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
}

// One row per canned server behaviour; status 0 with an empty body is the "no answer" result.
struct AnswerCase {
  const char* name;
  RawServer::Answer answer;
  HttpFetchOptions options;
  int status;
  std::string body;
};

TEST_F(HttpFetchTest, Answers) {
  // The length is given explicitly because constructing from the literal alone would stop at the
  // first zero byte.
  const std::string bytes("A\0B\0", 4);
  const AnswerCase cases[] = {
      {"error page comes back like any other body",
       Reply("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 18\r\n\r\n"
             "<html>gone</html>\n"),
       {}, 404, "<html>gone</html>\n"},
      {"empty answer", Reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), {}, 200, ""},
      {"closed without answering", [](int) {}, {}, 0, ""},
      {"garbage instead of an answer", Reply("hello\r\n\r\n"), {}, 0, ""},
      {"no length: read until the connection ends",
       Reply("HTTP/1.1 200 OK\r\n\r\n<a>until close</a>"), {}, 200, "<a>until close</a>"},
      {"chunked", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
       {}, 200, "abc"},
      {"closed before the announced length: what arrived",
       Reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"), {}, 200, "partial"},
      {"zero bytes in the body",
       Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" + bytes), {}, 200, bytes},
      {"slow server",
       [](int fd) {
         // The 1.5 s delay and 400 ms gaps stay well under both the 5 s short-body patience and
         // the 30 s stall limit, so the whole body is expected.
         std::this_thread::sleep_for(milliseconds(1500));
         Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n");
         for (const char* piece : {"one", "two", "six"}) {
           std::this_thread::sleep_for(milliseconds(400));
           Send(fd, piece);
         }
       },
       {}, 200, "onetwosix"},
      {"content type wanted and given",
       Reply("HTTP/1.1 200 OK\r\nContent-Type: Text/XML; charset=utf-8\r\nContent-Length: 4\r\n\r\n<a/>"),
       {.content_type = "text/xml"}, 200, "<a/>"},
      {"content type wanted, none given",
       Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<a/>"),
       {.content_type = "text/xml"}, 200, "<a/>"},
      {"content type wanted, another given",
       Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n<a/>"),
       {.content_type = "text/xml"}, 0, ""},
      {"exactly the size cap", Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"),
       {.max_body_size = 10}, 200, "0123456789"},
      {"announced length over the size cap",
       Reply("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789A"), {.max_body_size = 10},
       0, ""},
      {"unannounced body over the size cap", Reply("HTTP/1.1 200 OK\r\n\r\n0123456789A"),
       {.max_body_size = 10}, 0, ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each row keeps the request counts apart; exactly one recorded request
    // shows the client never retried, even on failure.
    RawServer server(c.answer);
    HttpAnswer answer = HttpFetch(server.Url("/x"), c.options);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    // Reads the terminating zero that std::string guarantees at c_str()[size()], even for an empty
    // body.
    EXPECT_EQ(answer.body.c_str()[answer.body.size()], '\0');
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(HttpFetchTest, StalledBodyReturnsWhatArrivedAfterAboutFiveSeconds) {
  // Only 10 of the 100 announced bytes are sent, and the connection is held open. Only the
  // short-body patience can end this fetch; the 4.9 s floor allows a little timer slack.
  RawServer server([](int fd) {
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    WaitForHangUp(fd);
  });
  auto start = Clock::now();
  HttpAnswer answer = HttpFetch(server.Url("/x"));
  auto took = Clock::now() - start;
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "first part");
  EXPECT_GE(took, milliseconds(4900));
  EXPECT_LT(took, milliseconds(20000));  // bounded, not the 30 s time-out
}

TEST_F(HttpFetchTest, NetworkFailuresGiveNoAnswer) {
  // A port that is taken but not listening: connections to it are refused.
  platform::testing::TestListener taken(0, /*listen=*/false);
  ASSERT_TRUE(taken.ok());
  std::string url = "http://127.0.0.1:" + std::to_string(taken.port()) + "/x";
  EXPECT_EQ(HttpFetch(url).status, 0);
  EXPECT_EQ(HttpFetchText(url), "");
  EXPECT_EQ(HttpGetWithTimeout(url, kHttpServerTimeout, [] { return true; }), "");
  // ParseHttpUrl rejects the scheme, so no connection is attempted.
  EXPECT_EQ(HttpFetchText("ftp://127.0.0.1/x"), "");
}

TEST_F(HttpFetchTest, HttpsToAPlainServerFailsCleanly) {
  RawServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"));
  HttpAnswer answer = HttpFetch("https://127.0.0.1:" + std::to_string(server.port()) + "/x");
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  // The plain server records the client's first bytes even though the answer it sends back cannot
  // be used.
  std::string request = server.last_request();
  ASSERT_FALSE(request.empty());
  EXPECT_EQ(request[0], '\x16');  // the client spoke TLS: a handshake record
}

// A TLS server for 127.0.0.1 whose certificate nobody vouches for.
class SelfSignedTls {
 public:
  SelfSignedTls() {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!key_ || !cert_ || !ctx_) abort();
    // The X.509 version field counts from zero, so 2 stands for a version 3 certificate.
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    if (!X509_sign(cert_, key_, EVP_sha256()) || SSL_CTX_use_certificate(ctx_, cert_) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_, key_) != 1) {
      abort();
    }
  }
  ~SelfSignedTls() {
    SSL_CTX_free(ctx_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }

  // Completes the handshake if the client agrees to it, then answers.
  RawServer::Answer Reply(std::string raw) const {
    // Captures this, so the SelfSignedTls must outlive every server using this answer. In the
    // test, tls is declared before server and so is destroyed after it.
    return [this, raw](int fd) {
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      // A client that rejects the certificate makes SSL_accept fail, and nothing is written.
      if (SSL_accept(ssl) == 1) {
        char buf[4096];
        SSL_read(ssl, buf, sizeof buf);
        SSL_write(ssl, raw.data(), static_cast<int>(raw.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
    };
  }

 private:
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* ctx_ = nullptr;
};

TEST_F(HttpFetchTest, HttpsRefusesAnUnvouchedCertificate) {
  SelfSignedTls tls;
  // read_first false hands the untouched socket to the TLS answer; reading the request first would
  // consume the client's handshake.
  RawServer server(tls.Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"), false);
  HttpAnswer answer = HttpFetch("https://127.0.0.1:" + std::to_string(server.port()) + "/x");
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
}

TEST_F(HttpFetchTest, ConcurrentCallsEachGetTheirAnswer) {
  // Four threads fetch at once from a server that serves one connection at a time, so some wait in
  // the backlog and must still receive the full body.
  RawServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (std::string& body : bodies) {
    // Each thread writes through a reference to its own element; bodies is sized beforehand and
    // never resized, so the references stay valid until the joins.
    threads.emplace_back([&] { body = HttpFetchText(server.Url("/x")); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& body : bodies) EXPECT_EQ(body, "hello");
}

// Reads one request's header block; false once the client hangs up or
// stays silent for 10 seconds.
bool ReadHead(int fd) {
  std::string data;
  char buf[4096];
  while (data.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Exchanges run through one session share its connection; one whose body
// its caller refused closes the connection, and the next opens another.
TEST_F(HttpFetchTest, ASessionKeepsItsConnectionBetweenExchanges) {
  // The answer counts accepted connections and keeps replying on the same socket while further
  // request heads arrive, mimicking a keep-alive server.
  std::atomic<int> connections{0};
  RawServer server([&connections](int fd) {
    ++connections;
    // The first reply goes out at once because RawServer has already read the first request; later
    // requests are read by ReadHead.
    do Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    while (ReadHead(fd));
  });
  // All exchanges below pass this one session, which is what lets them reuse a connection.
  HttpSession session;
  auto exchange = [&](bool refuse_body) {
    HttpTransferRequest request;
    request.url = *ParseHttpUrl(server.Url("/x"));
    request.max_body_size = 100;
    // A take_body that returns false for the first piece it is handed.
    if (refuse_body) request.take_body = [](std::string_view) { return false; };
    return RunHttpTransfer(request, &session);
  };
  for (int i = 0; i < 3; ++i) {
    HttpTransferResult result = exchange(false);
    EXPECT_EQ(result.outcome, HttpTransferOutcome::kComplete);
    EXPECT_EQ(result.body, "hello");
  }
  // Three exchanges went over a single accepted connection.
  EXPECT_EQ(connections, 1);
  EXPECT_EQ(exchange(true).outcome, HttpTransferOutcome::kFailed);
  EXPECT_EQ(exchange(false).body, "hello");
  // The refused exchange dropped its connection, so the following one had to open a second.
  EXPECT_EQ(connections, 2);
}

// Unlike HttpFetch, the timed GET keeps an error page's body but returns nothing for a missing,
// zero or unreached length.
TEST_F(HttpFetchTest, TimedGetNeedsTheWholeAnnouncedBody) {
  struct Case {
    const char* name;
    std::string answer;
    std::string body;
  } cases[] = {
      {"complete", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
      {"error page", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nOops", "Oops"},
      {"no length", "HTTP/1.1 200 OK\r\n\r\nhello", ""},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"closed early", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(Reply(c.answer));
    EXPECT_EQ(HttpGetWithTimeout(server.Url("/x"), kHttpServerTimeout, [] { return true; }),
              c.body);
    std::string request = server.last_request();
    // Checks the request line and that the GET header block, with its loopback Referer, was sent.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /x HTTP/1.1");
    EXPECT_NE(request.find("\r\nAccept:*/*\r\nReferer: http://127.0.0.1:"), std::string::npos);
  }
}

TEST_F(HttpFetchTest, TimedGetEndsAsSoonAsItsOwnerStops) {
  RawServer server([](int fd) {
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    WaitForHangUp(fd);
  });
  std::atomic<bool> running{true};
  // The stopper clears the flag after 500 ms while the server holds the body incomplete. The call
  // must notice through keep_going long before the 30 s timeout would end it.
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(500));
    running = false;
  });
  auto start = Clock::now();
  std::string body =
      HttpGetWithTimeout(server.Url("/x"), kHttpServerTimeout, [&] { return running.load(); });
  auto took = Clock::now() - start;
  stopper.join();
  EXPECT_EQ(body, "");
  EXPECT_GE(took, milliseconds(500));
  EXPECT_LT(took, milliseconds(10000));  // well before the 30 s time-out
}

TEST_F(HttpFetchTest, TimedGetOfAStoppedOwnerDoesNotConnect) {
  RawServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
  // keep_going is false from the start, so the server never records a request.
  EXPECT_EQ(HttpGetWithTimeout(server.Url("/x"), kHttpServerTimeout, [] { return false; }), "");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpFetchTest, TimedGetGivesUpOnASilentServer) {
  // The server accepts but never answers; a 1 s timeout must end the call within the 10 s bound.
  RawServer server([](int fd) { WaitForHangUp(fd); });
  auto start = Clock::now();
  EXPECT_EQ(HttpGetWithTimeout(server.Url("/x"), milliseconds(1000), [] { return true; }), "");
  EXPECT_LT(Clock::now() - start, milliseconds(10000));
}

}  // namespace
}  // namespace common
