// SPDX-License-Identifier: MIT
// Download requests that added nothing, and downloads that failed, on their
// way to the shelf window: a request thread reports the fetched address (or
// the center a refused book, or a request a book already here), which wakes
// the main thread with message 2024; the window then shows message 62013 for
// every address reported since, and the text of every other report. The
// texts stay inside this object, so a message 2024 posted from elsewhere
// shows nothing.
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

class DownloadFailureNotices {
 public:
  DownloadFailureNotices(uint32_t main_thread, platform::Prompter* prompter)
      : main_thread_(main_thread), prompter_(prompter) {}

  void Report(const std::string& address);
  // The store refused the container of the book `name` for good.
  void ReportRefused(const std::string& name, int status);
  // The books `names` were asked for again and are already here.
  void ReportAlreadyHere(const std::vector<std::string>& names);
  // Message 62013, filled with the address, for each reported address that
  // is not blank, and the text of each other report.
  void ShowPending();

 private:
  const uint32_t main_thread_;
  platform::Prompter* const prompter_;
  std::mutex mu_;
  void Queue(std::string text);

  std::vector<std::string> pending_;  // guarded by mu_: texts to show
};

// Message 62013 for `address`.
std::string DownloadFailedText(const std::string& address);
// The refusal of the book `name` with HTTP `status`, and "already here".
std::string DownloadRefusedText(const std::string& name, int status);
std::string AlreadyOnShelfText(const std::string& name);

}  // namespace shelf

#endif  // VELLUM_SHELF_DOWNLOAD_FAILURE_NOTICES_H_
