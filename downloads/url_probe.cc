// SPDX-License-Identifier: MIT
#include "downloads/url_probe.h"

#include <cstdint>
#include <limits>

#include "downloads/container_request.h"

namespace downloads {

// 404 gives true; 408, 429 and any 5xx give false.
bool IsDefiniteRefusal(int status) {
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

ProbeResult ProbeUrl(const std::string& address, std::chrono::milliseconds timeout,
                     const std::function<bool()>& should_stop) {
  ContainerRequest request;
  request.address = address;
  request.timeout = timeout;
  request.should_stop = should_stop;
  // Both callbacks refuse, so the request stops once the head has arrived and reads no body.
  request.on_head = [](const AnswerHead&) { return false; };  // the head is all we need
  request.on_body = [](const char*, size_t) { return false; };
  RequestResult answer = RunContainerRequest(request);

  ProbeResult result;
  const AnswerHead& head = answer.head;
  // A non-200 status is kept so callers can pass it to IsDefiniteRefusal; a stopped request
  // reports status 0.
  if (head.complete && answer.outcome != RequestOutcome::kStopped) result.status = head.status;
  // The upper bound exists because length is an int32_t; a length of 0 is treated as no container.
  bool usable = head.complete && head.status == 200 && head.content_length > 0 &&
                head.content_length <= std::numeric_limits<int32_t>::max();
  if (!usable || answer.outcome == RequestOutcome::kStopped) return result;
  result.length = static_cast<int32_t>(head.content_length);
  result.ranges_supported = head.RangesSupported();
  result.copy = head.Copy();
  return result;
}

}  // namespace downloads
