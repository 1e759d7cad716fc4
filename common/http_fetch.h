// SPDX-License-Identifier: MIT
// The suite's outgoing HTTP requests: one GET or form POST with a fixed set of
// request headers, the whole answer held in memory. Used for the store's web
// endpoints, the update server and the programs' own loopback command servers.
//
// Thread-safe: every call opens its own session and connection and closes
// them before it returns; calls block their thread until the answer is
// complete. Plain "http://" and "https://" addresses are accepted; https
// checks the server's certificate and host name. Proxies come from the
// environment (http_proxy, https_proxy, no_proxy), as libcurl reads them.
#ifndef VELLUM_COMMON_HTTP_FETCH_H_
#define VELLUM_COMMON_HTTP_FETCH_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/http_url.h"

namespace common {

// Answers are small XML documents or update files; anything longer than this
// is refused rather than held in memory.
inline constexpr size_t kHttpMaxBodySize = 64 * 1024 * 1024;

// The time-limited GET's limit for connecting and for a silent peer.
inline constexpr std::chrono::milliseconds kHttpServerTimeout{30000};

struct HttpAnswer {
  // The answer's status code; 0 when no answer arrived or it was refused.
  // The status never changes what is returned: an error page's body comes
  // back like any other.
  int status = 0;
  // The body. Empty means "no answer" to callers that do not look at the
  // status: a failed request and an empty body look the same. body.c_str()
  // is zero-terminated, the zero not counted in body.size().
  std::string body;
};

struct HttpFetchOptions {
  // Present: a POST carrying this body, sent unchanged (the caller has
  // already form-encoded its values). Absent: a GET.
  std::optional<std::string_view> form_body = std::nullopt;
  // Present: an answer whose Content-Type does not contain this text
  // (compared without case) is refused; a missing Content-Type passes.
  std::optional<std::string_view> content_type = std::nullopt;
  size_t max_body_size = kHttpMaxBodySize;
  // Present: asked before connecting and about every 100 ms while the
  // exchange runs; once it says false the fetch gives up with no answer, so
  // a background request ends when its owner shuts down.
  std::function<bool()> keep_going = nullptr;
};

// Sends the request and returns the answer. The body is read until the
// connection ends when the answer gives no length; when it announces more
// than arrives, what did arrive is returned once nothing more has come for
// about 5 seconds (or at once when the server closes). No answer (empty
// HttpAnswer) for: an address ParseHttpUrl rejects, a network or TLS error,
// 30 seconds without a byte, a refused content type, a body longer than
// `max_body_size`.
HttpAnswer HttpFetch(std::string_view url, const HttpFetchOptions& options = {});

// HttpFetch's body as a text (embedded zero bytes included); empty when
// there is no answer.
std::string HttpFetchText(std::string_view url,
                          std::optional<std::string_view> form_body = std::nullopt);

// A GET for background work that must end when its owner shuts down (the
// command server wraps it with its running flag and kHttpServerTimeout).
// `timeout` limits connecting and each silence of the peer. `keep_going` is
// asked before connecting and about every 100 ms on the calling thread; once
// it says false the call returns "" and drops what arrived. Returns the body,
// or "" on any failure, for an answer without a Content-Length, and for one
// that ends before its Content-Length is reached.
std::string HttpGetWithTimeout(std::string_view url, std::chrono::milliseconds timeout,
                               const std::function<bool()>& keep_going);

// The fixed header block of a request to `url` (`whole_url` as the caller
// passed it): a POST names the whole address as its Referer; a GET accepts
// anything and names the scheme and host, with the port unless it is the
// scheme's default or 0; every request asks for Simplified Chinese.
std::string HttpRequestHeaders(const HttpUrl& url, std::string_view whole_url, bool post);

}  // namespace common

#endif  // VELLUM_COMMON_HTTP_FETCH_H_
