// SPDX-License-Identifier: MIT
// One GET of a container address over libcurl, streamed: the answer's head
// and body bytes go to the caller's callbacks as they arrive, so memory does
// not grow with the container. Every call has its own connection. Only http
// and https are spoken (also across redirects, at most 5 of them).
//
// Runs on the calling thread until the answer ends, a callback refuses, the
// caller asks it to stop (asked about every 100 ms) or the connection is
// silent for longer than the time-out.
#ifndef VELLUM_DOWNLOADS_CONTAINER_REQUEST_H_
#define VELLUM_DOWNLOADS_CONTAINER_REQUEST_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "downloads/answer_head.h"

namespace downloads {

struct ContainerRequest {
  std::string address;
  int64_t range_from = -1;  // >= 0 sends "Range: bytes=<range_from>-"
  std::chrono::milliseconds timeout{30000};
  // Called once the final answer's head is complete; false abandons the
  // answer before its body. May be empty.
  std::function<bool(const AnswerHead&)> on_head;
  // Called with each piece of the body; false abandons the rest.
  std::function<bool(const char* data, size_t size)> on_body;
  // True ends the request at once. May be empty.
  std::function<bool()> should_stop;
};

enum class RequestOutcome {
  kComplete,   // the whole answer arrived
  kAbandoned,  // a callback said so
  kStopped,    // should_stop said so
  kFailed,     // network error, time-out, cut-off body, no answer
};

struct RequestResult {
  RequestOutcome outcome = RequestOutcome::kFailed;
  AnswerHead head;
};

RequestResult RunContainerRequest(const ContainerRequest& request);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_CONTAINER_REQUEST_H_
