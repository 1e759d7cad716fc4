// SPDX-License-Identifier: MIT
#include "common/http_url.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace common {
namespace {

// REQUIRES: `prefix` is in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == lower;
         });
}

uint16_t SchemePort(bool https) { return https ? 443 : 80; }

}  // namespace

bool HttpUrl::DefaultPort() const { return port == 0 || port == SchemePort(https); }

std::string HttpUrl::ToString() const {
  std::string url = https ? "https://" : "http://";
  url += host;
  if (!DefaultPort()) url.append(":").append(std::to_string(port));
  return url + object;
}

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
  // Rejecting every byte up to 0x20 and DEL first means no later part can hold a space, CR or LF.
  if (std::any_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
      })) {
    return std::nullopt;
  }
  HttpUrl parts;
  if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  } else if (StartsWithNoCase(url, "https://")) {
    parts.https = true;
    url.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  url = url.substr(0, url.find('#'));
  // The authority ends at the first '/' or '?', or at the end: "h:8080?do=x" gives authority
  // "h:8080" and rest "?do=x".
  size_t authority_end = std::min(url.find('/'), url.find('?'));
  std::string_view authority = url.substr(0, authority_end);
  std::string_view rest = authority_end == std::string_view::npos
                              ? std::string_view()
                              : url.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  size_t host_end = 0;
  // A bracketed literal keeps its brackets; whatever follows the ']' must be a port.
  if (!authority.empty() && authority[0] == '[') {
    host_end = authority.find(']');
    if (host_end == std::string_view::npos) return std::nullopt;
    ++host_end;
  } else {
    host_end = std::min(authority.find(':'), authority.size());
  }
  parts.host = std::string(authority.substr(0, host_end));
  if (parts.host.empty() || parts.host == "[]") return std::nullopt;

  std::string_view port = authority.substr(host_end);
  parts.port = SchemePort(parts.https);
  if (!port.empty()) {
    if (port[0] != ':') return std::nullopt;
    port.remove_prefix(1);
    if (!port.empty()) {
      // At most five digits keeps stoul from throwing; 99999 still passes this test and is refused
      // by the range check below. "h:" with nothing after the colon keeps the scheme's port.
      if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
            return c >= '0' && c <= '9';
          })) {
        return std::nullopt;
      }
      unsigned long value = std::stoul(std::string(port));
      if (value > 65535) return std::nullopt;
      parts.port = static_cast<uint16_t>(value);
    }
  }

  // "?x" becomes "/?x" and an empty rest becomes "/".
  if (rest.empty() || rest[0] != '/') parts.object.push_back('/');
  parts.object += rest;
  return parts;
}

// The loopback names are always listed; the first non-empty of no_proxy and NO_PROXY, lower case
// first, is appended after a comma.
std::string ProxyExceptions() {
  std::string hosts = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return hosts + "," + value;
  }
  return hosts;
}

}  // namespace common
