// SPDX-License-Identifier: MIT
#include "cmdserver/request_guard.h"

#include <gtest/gtest.h>

namespace cmdserver {
namespace {

// Every case runs at port 17900, so the allowed Host and Origin carry that port; the last case
// passes because "X-Odd_Name.1" is all token characters and only the first colon splits name from
// value.
TEST(RequestGuardTest, OnlyTheServersOwnPagesPass) {
  const struct {
    const char* headers;
    bool allowed;
  } cases[] = {
      {"Host: 127.0.0.1:17900\r\n", true},
      {"Host: 127.0.0.1:17900\r\nSec-Fetch-Site: same-origin\r\n", true},
      {"Host: 127.0.0.1:17900\r\nSec-Fetch-Site: none\r\n", true},
      {"Host: 127.0.0.1:17900\r\nOrigin: http://127.0.0.1:17900\r\n", true},
      // DNS rebinding: another name that resolves to the loopback address.
      {"Host: attacker.example:17900\r\n", false},
      {"Host: localhost:17900\r\n", false},
      {"Host: 127.0.0.1:17901\r\n", false},
      {"Host: 127.0.0.1\r\n", false},
      {"", false},
      {"Host: 127.0.0.1:17900\r\nHost: attacker.example\r\n", false},
      // Requests a browser makes on behalf of another site.
      {"Host: 127.0.0.1:17900\r\nSec-Fetch-Site: cross-site\r\n", false},
      {"Host: 127.0.0.1:17900\r\nSec-Fetch-Site: same-site\r\n", false},
      {"Host: 127.0.0.1:17900\r\nOrigin: http://attacker.example\r\n", false},
      {"Host: 127.0.0.1:17900\r\nOrigin: null\r\n", false},
      {"Host: 127.0.0.1:17900\r\nOrigin: http://127.0.0.1:8080\r\n", false},
      // Malformed lines, which a check by name would not see.
      {"Host: 127.0.0.1:17900\r\nOrigin : http://attacker.example\r\n", false},
      {"Host: 127.0.0.1:17900\r\nOrigin\t: http://attacker.example\r\n", false},
      {"Host: 127.0.0.1:17900\r\nSec-Fetch-Site : cross-site\r\n", false},
      {"Host : attacker.example\r\nHost: 127.0.0.1:17900\r\n", false},
      {"Host: 127.0.0.1:17900\r\n Origin: http://attacker.example\r\n", false},
      {"Host: 127.0.0.1:17900\r\nno colon here\r\n", false},
      {"Host: 127.0.0.1:17900\r\n: empty name\r\n", false},
      {"Host: 127.0.0.1:17900\r\nX-Odd_Name.1: a:b\r\n", true},
  };
  for (const auto& c : cases) {
    // The request line is needed: header parsing skips the first line, so without it the Host line
    // would be taken for the request line and ignored.
    std::string head = std::string("GET /?do=onTest HTTP/1.1\r\n") + c.headers;
    // Only whether a reason is given is checked, not which one; the empty case is refused because
    // no Host line remains after the request line.
    EXPECT_EQ(RefusalReason(head, 17900).empty(), c.allowed) << c.headers;
  }
}

}  // namespace
}  // namespace cmdserver
