// SPDX-License-Identifier: MIT
#include "cmdserver/test_client.h"

#include "platform/testing/test_listener.h"

namespace cmdserver::testing {

// The error code is dropped; callers check valid() on the returned socket.
platform::Socket Connect(uint16_t port) {
  int error = 0;
  return platform::Socket::Connect({platform::kLoopbackAddress, port}, &error);
}

// Loops because one Send may take fewer bytes than offered; any status other than kOk returns
// false, and empty input returns true without sending.
bool SendAll(platform::Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    platform::IoResult r = socket.Send(bytes.data(), bytes.size());
    if (r.status != platform::IoStatus::kOk) return false;
    bytes.remove_prefix(r.bytes);
  }
  return true;
}

// The timeout applies to each Receive; the loop appends chunks until a status other than kOk, then
// returns what arrived.
std::string ReadUntilClosed(platform::Socket& socket, int timeout_ms, bool* closed) {
  socket.SetReceiveTimeout(timeout_ms);
  std::string out;
  char buffer[65536];
  for (;;) {
    platform::IoResult r = socket.Receive(buffer, sizeof buffer);
    if (r.status == platform::IoStatus::kOk) {
      out.append(buffer, r.bytes);
      continue;
    }
    // A reset after the answer also means the server closed its side.
    if (closed) *closed = r.status != platform::IoStatus::kWouldBlock;
    return out;
  }
}

// Returns "" both when connecting or sending fails and when the server answers with nothing, so
// tests cannot tell these apart.
std::string Exchange(uint16_t port, std::string_view request) {
  platform::Socket socket = Connect(port);
  if (!socket.valid() || !SendAll(socket, request)) return "";
  return ReadUntilClosed(socket);
}

// Every header in `headers` must end with "\r\n"; the last append adds the blank line that ends
// the header block.
std::string GetRequest(uint16_t port, std::string_view target, std::string_view headers) {
  std::string out = "GET ";
  out.append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(port));
  out.append("\r\n").append(headers).append("\r\n");
  return out;
}

// Content-Length is the byte size of `body`, which follows the blank line unchanged.
std::string PostRequest(uint16_t port, std::string_view target, std::string_view body) {
  std::string out = "POST ";
  out.append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(port));
  out.append("\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ");
  out.append(std::to_string(body.size())).append("\r\n\r\n").append(body);
  return out;
}

// Everything after the first blank line. An answer with no header end gives an empty view, the
// same as an empty body.
std::string_view BodyOf(std::string_view answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string_view() : answer.substr(end + 4);
}

uint16_t FreePort() { return platform::testing::FreeLoopbackPort(); }

}  // namespace cmdserver::testing
