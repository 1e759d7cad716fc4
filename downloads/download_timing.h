// SPDX-License-Identifier: MIT
// The download center's clocks. The defaults are the product's; tests pass
// shorter ones so that retries and restarts happen within a test's time.
#ifndef VELLUM_DOWNLOADS_DOWNLOAD_TIMING_H_
#define VELLUM_DOWNLOADS_DOWNLOAD_TIMING_H_

#include <chrono>

namespace downloads {

struct DownloadTiming {
  // One pass of the worker: reap and restart segments, finish books, refresh
  // the list text.
  std::chrono::milliseconds pass_interval{200};
  // Wait after a failed attempt to reach a book's address, and the least
  // time between two starts of a broken connection's range.
  std::chrono::milliseconds retry_interval{60000};
  // Connecting, and any silence of a connection, longer than this fails it.
  std::chrono::milliseconds network_timeout{30000};
  // The worker saves the list (when it changed) only after this much running.
  std::chrono::milliseconds save_after{300000};
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_DOWNLOAD_TIMING_H_
