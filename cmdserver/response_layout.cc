// SPDX-License-Identifier: MIT
#include "cmdserver/response_layout.h"

#include "cmdserver/time_text.h"

namespace cmdserver {
namespace {

// One day in seconds: a cacheable answer's Expires is now plus this, so now = 1000 gives 87400.
constexpr int64_t kCacheSeconds = 86400;
// The fixed body of every redirect; its Content-Length is this constant's size, whatever the
// location.
constexpr std::string_view kMovedBody =
    "<head><title>Object moved</title></head><body><h1>Object Moved</h1>"
    "This object may be found <a HREF=\"\">here</a>.</body>";

// A location comes from handlers that may copy request text into it; control
// characters (CR and LF above all) would let it add header lines of its own.
std::string HeaderSafe(std::string_view text) {
  // Drops every byte below 0x20 and 0x7F and keeps all others, bytes of 0x80 and above included:
  // "/a\r\nb" becomes "/ab".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) out.push_back(c);
  }
  return out;
}

// The location is the only variable part; the handler's body, type and caching flag are not used.
std::string Redirect(std::string_view location) {
  std::string out = "HTTP/1.1 302 Object moved\r\nServer: Microsoft-IIS/5.1\r\nLocation: ";
  out.append(HeaderSafe(location));
  out.append("\r\nConnection: Keep-Alive\r\nContent-Length: ");
  out.append(std::to_string(kMovedBody.size()));
  out.append("\r\nContent-Type: text/html\r\nCache-control: private\r\n\r\n");
  out.append(kMovedBody).append("\r\n");
  return out;
}

std::string WithBody(const CommandResponse& response, int64_t now) {
  std::string_view body = response.body();
  // Content-Length takes body_size rather than the in-memory body's size, so for a file body it
  // counts the file bytes sent after this header.
  const uint64_t length = response.body_size();
  std::string out = "HTTP/1.1 200 OK\r\nServer: Kestrel HTTP\r\nAccept-Ranges: bytes\r\n";
  // Exactly one caching header is written: Expires a day after now when cacheable, otherwise
  // no-cache.
  if (response.cacheable()) {
    out.append("Expires: ").append(FormatHttpDate(now + kCacheSeconds)).append("\r\n");
  } else {
    out.append("Cache-Control: no-cache\r\n");
  }
  out.append("Content-Length: ").append(std::to_string(length));
  out.append("\r\nConnection: close\r\nContent-Type: ");
  out.append(HeaderSafe(response.content_type())).append("\r\n\r\n");
  // One reserve for the possibly large body, so appending it does not regrow the buffer step by
  // step.
  out.reserve(out.size() + body.size());
  out.append(body);
  return out;
}

}  // namespace

std::string BuildResponseText(const CommandResponse& response, int64_t now) {
  // A redirect wins over a body; without a redirect, a body size of zero gives a 404 whatever type
  // or caching was set.
  if (!response.redirect_location().empty()) return Redirect(response.redirect_location());
  if (response.body_size() > 0) return WithBody(response, now);
  return EmptyAnswer(kNotFoundStatus, now);
}

// Unlike the other layouts this one is HTTP/1.0, carries a Date of now instead of caching headers,
// and always declares a length of 0.
std::string EmptyAnswer(std::string_view status, int64_t now) {
  std::string out = "HTTP/1.0 ";
  out.append(status).append("\r\nContent-Length: 0\r\nContent-Type: text/html\r\nDate: ");
  out.append(FormatHttpDate(now)).append("\r\nServer: MarlinWebServer/0.1b\r\n\r\n");
  return out;
}

}  // namespace cmdserver
