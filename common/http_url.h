// SPDX-License-Identifier: MIT
// An outgoing request's address split into its parts. Plain values; the
// functions are pure and thread-safe.
#ifndef VELLUM_COMMON_HTTP_URL_H_
#define VELLUM_COMMON_HTTP_URL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

struct HttpUrl {
  bool https = false;
  std::string host;    // as written; an IPv6 literal keeps its brackets
  uint16_t port = 0;   // as written; the scheme's default port when none is
  std::string object;  // path and query, at least "/"; never the fragment

  // True when the port is the scheme's default or 0, which stands for it.
  bool DefaultPort() const;
  // The address rebuilt from the parts, as the transport is given it.
  std::string ToString() const;
};

// Splits "http://host[:port][/path][?query][#fragment]" (or "https://...";
// the scheme is compared without case). Returns nullopt for anything else:
// another scheme, an empty host, user information, a port that is not a
// number up to 65535, or a space or control byte anywhere (which could
// otherwise end a header line).
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

// The hosts that are reached without the environment's proxy: its
// "no_proxy" list plus the loopback names, because the suite's own servers
// (the command server, the reader, the test store) listen on loopback only
// and a proxy could never reach them.
std::string ProxyExceptions();

}  // namespace common

#endif  // VELLUM_COMMON_HTTP_URL_H_
