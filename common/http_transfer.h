// SPDX-License-Identifier: MIT
// One HTTP exchange over libcurl, the engine under the client routines of
// http_fetch.h: send one request, take in one answer (redirects are not
// followed), watch for stalls and cancellation. A call without an HttpSession
// has its own session and connection and closes them before it returns;
// nothing is shared between such calls, so they may run on any threads at the
// same time. Calls given one HttpSession share its open connections.
#ifndef VELLUM_COMMON_HTTP_TRANSFER_H_
#define VELLUM_COMMON_HTTP_TRANSFER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/http_url.h"

namespace common {

// What the answer's header says, as far as a caller decides on it.
struct HttpAnswerHead {
  int status = 0;
  std::optional<uint64_t> content_length;
  std::optional<std::string> content_type;
  // The answer's header lines as received, status line first.
  std::string header_block;
};

struct HttpTransferRequest {
  HttpUrl url;
  std::string headers;                       // header lines, each ending in CR LF
  std::optional<std::string_view> form_body; // present: POST, else GET
  std::chrono::milliseconds connect_timeout{30000};
  // No byte moving in either direction for this long fails the exchange.
  std::chrono::milliseconds stall_timeout{30000};
  // When present: once a body with a known length has stopped arriving for
  // this long, the exchange ends with what arrived (kCutShort).
  std::optional<std::chrono::milliseconds> short_body_patience;
  // A longer answer fails the exchange instead of being held in memory.
  size_t max_body_size = 0;
  // The size of the receive buffer (0: libcurl's default of 16 KiB). Large
  // bodies arrive with fewer wake-ups in a larger one.
  size_t receive_buffer_bytes = 0;
  // Called once the answer's header is complete; false fails the exchange
  // before the body is read. May be empty.
  std::function<bool(const HttpAnswerHead&)> accept_head;
  // When present, the body is handed here as it arrives instead of being
  // collected in the result (max_body_size still bounds it); false fails the
  // exchange.
  std::function<bool(std::string_view)> take_body;
  // Asked about every 100 ms and before the request is sent; false fails the
  // exchange at once. May be empty.
  std::function<bool()> keep_going;
};

enum class HttpTransferOutcome {
  kComplete,  // the whole answer arrived
  kCutShort,  // less than the announced length arrived
  kFailed,    // no usable answer: network error, time-out, refused, cancelled
};

struct HttpTransferResult {
  HttpTransferOutcome outcome = HttpTransferOutcome::kFailed;
  int status = 0;     // 0 when no status line arrived
  std::string body;   // what arrived; cleared when the outcome is kFailed
};

struct CurlHandles;

// Keeps the connections of exchanges run one after the other, so that an
// exchange with a server the session spoke to before goes over the open
// connection instead of a new one (as long as the server keeps it open).
// Tied to one owner thread: its exchanges run one at a time.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

 private:
  friend HttpTransferResult RunHttpTransfer(const HttpTransferRequest&, HttpSession*);
  std::unique_ptr<CurlHandles> handles_;
};

// Runs the exchange, on `session`'s connections when given.
HttpTransferResult RunHttpTransfer(const HttpTransferRequest& request,
                                   HttpSession* session = nullptr);

}  // namespace common

#endif  // VELLUM_COMMON_HTTP_TRANSFER_H_
