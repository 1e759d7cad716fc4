// SPDX-License-Identifier: MIT
#include "control/store_hosts.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "common/http_url.h"
#include "common/settings.h"

namespace control {
namespace {

// Two texts match when they have the same length and every byte pair is equal after std::tolower.
// Each byte is passed as unsigned char, so bytes above 127 never reach tolower as negative values.
bool SameText(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// An empty host is rejected before the configuration is read. Both store addresses are read and
// parsed again on each call, so a changed profile applies at the next check. An address that does
// not parse is skipped and does not end the check.
bool IsStoreHost(std::string_view host) {
  if (host.empty()) return false;
  for (const std::string& address : {common::StoreWebAddress(), common::StoreLoginAddress()}) {
    std::optional<common::HttpUrl> store = common::ParseHttpUrl(address);
    if (store && SameText(store->host, host)) return true;
  }
  return false;
}

}  // namespace control
