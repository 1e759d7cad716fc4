// SPDX-License-Identifier: MIT
// Asks a container's address once for the head of its answer: whether the
// server takes byte ranges, how long the container is and which copy the
// server holds. Blocks the calling thread (at most about the time-out).
#ifndef VELLUM_DOWNLOADS_URL_PROBE_H_
#define VELLUM_DOWNLOADS_URL_PROBE_H_

#include <chrono>
#include <functional>
#include <string>

#include "downloads/copy_identity.h"

namespace downloads {

struct ProbeResult {
  // 0 when the address gave no usable answer: unreachable, not 200 (an error
  // page is no container), no length, or a length of 2 GiB or more.
  int32_t length = 0;
  // The answer's HTTP status; 0 when none came.
  int status = 0;
  bool ranges_supported = false;
  CopyIdentity copy;
};

// True for an answer that asking again will not change: a client error
// other than a time-out or a rate limit (404 above all).
bool IsDefiniteRefusal(int status);

ProbeResult ProbeUrl(const std::string& address, std::chrono::milliseconds timeout,
                     const std::function<bool()>& should_stop);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_URL_PROBE_H_
