// SPDX-License-Identifier: MIT
#include "shelf/download_failure_notices.h"

#include "common/codecs.h"
#include "platform/thread_message.h"
#include "shelf/command_line.h"
#include "shelf/shelf_strings.h"
#include "shelf/window_message.h"

namespace shelf {

namespace {

// Fills the slots ("%s", "%d") of `text` in order with `values`; values go
// in as text, never as part of a format, and are not searched for slots.
std::string Fill(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
        next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string DownloadFailedText(const std::string& address) {
  return Fill(ShelfString(kDownloadFailed), {address});
}

std::string DownloadRefusedText(const std::string& name, int status) {
  const std::string text = ShelfString(status == 404 || status == 410 ? kDownloadNotFound
                                                                      : kDownloadRefused);
  // The name is UTF-8 from the store; the texts are in the system code page.
  return Fill(text, {common::Utf8ToAnsi(name), std::to_string(status)});
}

std::string AlreadyOnShelfText(const std::string& name) {
  return Fill(ShelfString(kAlreadyOnShelf), {common::Utf8ToAnsi(name)});
}

void DownloadFailureNotices::Queue(std::string text) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    pending_.push_back(std::move(text));
  }
  platform::PostToThread(main_thread_, ToThreadMessage(WindowMessage::kDownloadFailed, 1));
}

void DownloadFailureNotices::Report(const std::string& address) {
  // A blank address has nothing to show.
  Queue(TrimWhiteSpace(address).empty() ? std::string() : DownloadFailedText(address));
}

void DownloadFailureNotices::ReportRefused(const std::string& name, int status) {
  Queue(DownloadRefusedText(name, status));
}

void DownloadFailureNotices::ReportAlreadyHere(const std::vector<std::string>& names) {
  for (const std::string& name : names) Queue(AlreadyOnShelfText(name));
}

void DownloadFailureNotices::ShowPending() {
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> hold(mu_);
    texts.swap(pending_);
  }
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    prompter_->Show({ShelfString(kAppDisplayName), text, platform::PromptButtons::kOk,
                     platform::PromptAnswer::kOk});
  }
}

}  // namespace shelf
