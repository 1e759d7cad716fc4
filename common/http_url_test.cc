// SPDX-License-Identifier: MIT
#include "common/http_url.h"

#include <gtest/gtest.h>

namespace common {
namespace {

// One row per address: the parts ParseHttpUrl should give and what ToString should rebuild from
// them.
struct SplitCase {
  const char* url;
  bool https;
  const char* host;
  uint16_t port;
  const char* object;
  const char* rebuilt;
};

// The rows show that the scheme's case is folded but the host's is kept, that a default or zero
// port is dropped on rebuilding, that "/" is put before a bare query, and that "/../" is kept as
// it stands.
TEST(HttpUrlTest, SplitsAddresses) {
  const SplitCase cases[] = {
      {"http://store.example/a/b?x=1&y=2", false, "store.example", 80, "/a/b?x=1&y=2",
       "http://store.example/a/b?x=1&y=2"},
      {"HTTP://Store.Example", false, "Store.Example", 80, "/", "http://Store.Example/"},
      {"http://h:8080?do=onTest", false, "h", 8080, "/?do=onTest", "http://h:8080/?do=onTest"},
      {"http://h:80/x", false, "h", 80, "/x", "http://h/x"},
      {"http://h:0/x", false, "h", 0, "/x", "http://h/x"},
      {"http://h:/x", false, "h", 80, "/x", "http://h/x"},
      {"http://h/x#part", false, "h", 80, "/x", "http://h/x"},
      {"http://h/a/../b", false, "h", 80, "/a/../b", "http://h/a/../b"},
      {"https://h/x", true, "h", 443, "/x", "https://h/x"},
      {"https://h:8443/x", true, "h", 8443, "/x", "https://h:8443/x"},
      {"http://[::1]:179/", false, "[::1]", 179, "/", "http://[::1]:179/"},
  };
  for (const SplitCase& c : cases) {
    // Labels any failure with the address being tested.
    SCOPED_TRACE(c.url);
    std::optional<HttpUrl> url = ParseHttpUrl(c.url);
    // A failed parse ends the whole test, since the checks below would read an empty optional.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->https, c.https);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->object, c.object);
    EXPECT_EQ(url->ToString(), c.rebuilt);
  }
}

// Covers a missing or other scheme, an empty or unclosed bracketed host, a port with letters or
// above 65535, user information, and a space, CR LF, LF or DEL anywhere.
TEST(HttpUrlTest, RejectsWhatCannotBeSplit) {
  for (const char* url : {"", "store.example/x", "ftp://h/x", "file:///etc/passwd", "http://",
                          "http:///x", "http://:80/x", "http://[]/x", "http://[::1/x",
                          "http://h:80x/", "http://h:65536/", "http://h:123456/",
                          "http://user:secret@h/x", "http://h/a b", "http://h/x\r\nX-Evil: 1",
                          "http://h\n/x", "http://h/\x7f"}) {
    // The address is added to the failure message.
    EXPECT_FALSE(ParseHttpUrl(url)) << url;
  }
}

}  // namespace
}  // namespace common
