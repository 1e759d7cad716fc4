// SPDX-License-Identifier: MIT
// Download requests that added nothing, on their way to the shelf window:
// a request thread reports the fetched address, which wakes the main thread
// with message 2024; the window then shows message 62013 for every address
// reported since. The addresses stay inside this object, so a message 2024
// posted from elsewhere shows nothing.
//
// Report is thread-safe; ShowPending belongs to the main thread. The
// prompter must outlive the object.
#ifndef VELLUM_SHELF_DOWNLOAD_FAILURE_NOTICES_H_
#define VELLUM_SHELF_DOWNLOAD_FAILURE_NOTICES_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace shelf {

inline constexpr uint32_t kDownloadFailedMessage = 2024;

class DownloadFailureNotices {
 public:
  DownloadFailureNotices(uint32_t main_thread, platform::Prompter* prompter)
      : main_thread_(main_thread), prompter_(prompter) {}

  void Report(const std::string& address);
  // Message 62013, filled with the address, for each reported address that
  // is not blank.
  void ShowPending();

 private:
  const uint32_t main_thread_;
  platform::Prompter* const prompter_;
  std::mutex mu_;
  std::vector<std::string> pending_;  // guarded by mu_
};

// Message 62013 for `address`.
std::string DownloadFailedText(const std::string& address);

}  // namespace shelf

#endif  // VELLUM_SHELF_DOWNLOAD_FAILURE_NOTICES_H_
