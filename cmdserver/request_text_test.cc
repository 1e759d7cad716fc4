// SPDX-License-Identifier: MIT
#include "cmdserver/request_text.h"

#include <gtest/gtest.h>

namespace cmdserver {
namespace {

// All cases use a 1000-byte cap; "do=onTest&x" is exactly 11 bytes, matching the lower-case,
// blank-padded length, while "do=on" is only 5 of 11.
TEST(RequestTextTest, CompletenessFollowsTheBlankLineAndTheDeclaredBody) {
  const struct {
    const char* text;
    RequestState state;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n", RequestState::kIncomplete},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", RequestState::kComplete},
      {"GET /\r\n\r\n", RequestState::kComplete},
      {"POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\ndo=on", RequestState::kIncomplete},
      {"POST / HTTP/1.1\r\ncontent-length:  11 \r\n\r\ndo=onTest&x", RequestState::kComplete},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", RequestState::kComplete},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", RequestState::kInvalid},
      {"POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", RequestState::kInvalid},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
       RequestState::kInvalid},
      {"POST / HTTP/1.1\r\nContent-Length: 9999999999999999\r\n\r\n", RequestState::kInvalid},
      {"POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", RequestState::kTooLarge},
      {"POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", RequestState::kTooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckRequestComplete(c.text, 1000), c.state) << c.text;
  }
}

TEST(RequestTextTest, HeadersAreFoundByNameInAnyCaseButNotInTheRequestLine) {
  // The request line holds "Host:x" to show it is skipped; the last Host value loses its tab and
  // blanks.
  std::string_view head =
      "GET /Host:x HTTP/1.1\r\nhost: 127.0.0.1:80\r\nX-Other: 1\r\nHOST:\t second \r\n";
  std::vector<std::string_view> hosts = HeaderValues(HeaderBlock(head), "Host");
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0], "127.0.0.1:80");
  EXPECT_EQ(hosts[1], "second");
  // With no blank line, the whole text is the header block, so passing head directly reads the
  // same lines.
  EXPECT_TRUE(HeaderValues(head, "Origin").empty());
}

TEST(RequestTextTest, TheBodyEndsAtItsDeclaredLength) {
  // Four declared bytes cut off "EXTRA".
  EXPECT_EQ(RequestBody("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcdEXTRA"), "abcd");
  // Without Content-Length the body is everything after the blank line.
  EXPECT_EQ(RequestBody("GET / HTTP/1.1\r\n\r\nrest"), "rest");
  EXPECT_EQ(RequestBody("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\nrest"), "");
  // No blank line has arrived, so there is no body.
  EXPECT_EQ(RequestBody("GET / HTTP/1.1\r\n"), "");
}

}  // namespace
}  // namespace cmdserver
