// SPDX-License-Identifier: MIT
#include "cmdserver/request_guard.h"

#include <string>
#include <vector>

#include "cmdserver/request_text.h"
#include "cmdserver/text_case.h"

namespace cmdserver {

std::string_view RefusalReason(std::string_view header_block, uint16_t port) {
  const std::string own_host = "127.0.0.1:" + std::to_string(port);

  // A malformed line could hide a header from the checks below.
  if (!HeaderLinesWellFormed(header_block)) return "Request refused, malformed header line";

  std::vector<std::string_view> hosts = HeaderValues(header_block, "Host");
  // A missing or repeated Host line is refused too, even when one of the repeats matches.
  if (hosts.size() != 1 || hosts.front() != own_host) {
    return "Request refused, Host is not the server's own address";
  }
  // A request without Sec-Fetch-Site passes, as the loop runs zero times; with several lines, each
  // one must be allowed.
  for (std::string_view site : HeaderValues(header_block, "Sec-Fetch-Site")) {
    if (!EqualsIgnoringCase(site, "same-origin") && !EqualsIgnoringCase(site, "none")) {
      return "Request refused, made by another site";
    }
  }
  for (std::string_view origin : HeaderValues(header_block, "Origin")) {
    if (origin != "http://" + own_host) return "Request refused, Origin is another site";
  }
  // The empty view tells the caller the request may be served.
  return {};
}

}  // namespace cmdserver
