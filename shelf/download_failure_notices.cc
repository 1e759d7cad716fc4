// SPDX-License-Identifier: MIT
#include "shelf/download_failure_notices.h"

#include "platform/thread_message.h"
#include "shelf/command_line.h"
#include "shelf/shelf_strings.h"

namespace shelf {

std::string DownloadFailedText(const std::string& address) {
  // The address goes in as text, never as part of a format.
  std::string text = ShelfString(kDownloadFailed);
  size_t slot = text.find("%s");
  if (slot != std::string::npos) text.replace(slot, 2, address);
  return text;
}

void DownloadFailureNotices::Report(const std::string& address) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    pending_.push_back(address);
  }
  platform::PostToThread(main_thread_, {kDownloadFailedMessage, 1, 0});
}

void DownloadFailureNotices::ShowPending() {
  std::vector<std::string> addresses;
  {
    std::lock_guard<std::mutex> hold(mu_);
    addresses.swap(pending_);
  }
  for (const std::string& address : addresses) {
    if (TrimWhiteSpace(address).empty()) continue;
    prompter_->Show({ShelfString(kAppDisplayName), DownloadFailedText(address),
                     platform::PromptButtons::kOk, platform::PromptAnswer::kOk});
  }
}

}  // namespace shelf
