// SPDX-License-Identifier: MIT
#include "shelf/page_import.h"

#include <algorithm>

#include "bookfile/book_registrar.h"
#include "common/codecs.h"
#include "platform/file_system.h"
#include "platform/user_language.h"

namespace shelf {

// Drops the folder, then a leading run of digits with its dash, so "/books/12-Moon.vel" shows as
// "Moon.vel". "-x" and "a1-x" keep their whole name, since the prefix must be non-empty and all
// digits.
std::string ShownFileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Uploads are stored as "<index>-<name>".
  size_t dash = name.find('-');
  if (dash != std::string::npos && dash > 0 &&
      std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    name = name.substr(dash + 1);
  }
  return name;
}

PageImport::PageImport(cmdserver::PageChannel* channel, bookfile::BookFolders folders,
                       std::function<void()> wake)
    : channel_(channel), folders_(std::move(folders)), wake_(std::move(wake)) {}

// An import still running is cancelled and waited for, because its thread calls back into this
// object's members.
PageImport::~PageImport() {
  if (model_) {
    model_->Cancel();
    model_->WaitUntilFinished();
  }
}

bool PageImport::Start(const std::string& uid, const std::string& batch,
                       std::vector<std::string> paths, bool uploaded) {
  // Only one import runs at a time: a second Start while the model exists changes nothing and
  // returns false.
  if (model_) return false;
  batch_ = batch;
  paths_ = std::move(paths);
  uploaded_ = uploaded;
  // The per-run counters and flags are reset before the model is built, because its thread writes
  // them from then on.
  failed_.clear();
  ended_ = false;
  stopped_ = false;
  total_ = 0;
  current_ = 0;
  model_ = std::make_unique<bookfile::ImportBookModel>(
      uid, std::vector<std::string>{}, paths_, bookfile::BookFileRegistrars(folders_),
      static_cast<bookfile::ImportBookModel::Listener*>(this));
  // Any result but an automatic import fails the whole list. Every path is reported as failed
  // through ImportFinished, which also removes uploaded files and wakes the window.
  if (model_->Open() != bookfile::ImportBookModel::OpenResult::kAutomaticImport) {
    // Nothing in the lists was a container: the page hears so at once.
    model_.reset();
    failed_ = paths_;
    ImportFinished();
    return false;
  }
  return true;
}

void PageImport::Stop() {
  if (!model_) return;
  stopped_ = true;
  model_->Cancel();
}

// An end is reported once: after ended_ is seen, the model is waited for and dropped, so a later
// call returns std::nullopt and Start may run again.
std::optional<bool> PageImport::TakeEnded() {
  if (!model_ || !ended_) return std::nullopt;
  model_->WaitUntilFinished();
  model_.reset();
  return !stopped_.load();
}

void PageImport::ImportStarted(size_t total) { total_ = total; }

void PageImport::FileStarted(size_t row, const std::string& path) {
  current_ = row;
  channel_->Call("importProgress", common::JsonObject()
                                       .Text("batch", batch_)
                                       .Number("done", static_cast<int64_t>(row))
                                       .Number("total", static_cast<int64_t>(total_.load()))
                                       .Text("file", ShownFileName(path)));
}

void PageImport::Progress(size_t position) {
  channel_->Call("importProgress",
                 common::JsonObject()
                     .Text("batch", batch_)
                     .Number("done", static_cast<int64_t>(position))
                     .Number("total", static_cast<int64_t>(total_.load())),
                 "importProgress");
}

void PageImport::ImportFailed(const std::vector<std::string>& failed) { failed_ = failed; }

void PageImport::ImportFinished() {
  const bool chinese = platform::CurrentUserLanguage() == platform::UserLanguage::kChinese;
  const char* reason = chinese ? "不是可以导入的维伦书文件" : "not a book container that can be imported";
  std::string failed = "[";
  for (size_t i = 0; i < failed_.size(); ++i) {
    if (i > 0) failed += ",";
    failed += common::JsonObject()
                  .Text("file", ShownFileName(failed_[i]))
                  .Text("reason", reason)
                  .Object();
    if (uploaded_) platform::RemoveFile(failed_[i]);
  }
  failed += "]";
  // Files never reached after a stop count neither way.
  size_t attempted = stopped_ ? std::min(current_.load() + 1, paths_.size()) : paths_.size();
  // Clamped at zero, so a failure list longer than the attempted count cannot wrap the unsigned
  // difference.
  size_t imported = attempted > failed_.size() ? attempted - failed_.size() : 0;
  channel_->Call("importEnd", common::JsonObject()
                                  .Text("batch", batch_)
                                  .Text("result", stopped_ ? "cancel" : "ok")
                                  .Number("imported", static_cast<int64_t>(imported))
                                  .Raw("failed", failed));
  // ended_ is set only after the page has been sent importEnd; wake_ then lets the window thread
  // call TakeEnded.
  ended_ = true;
  if (wake_) wake_();
}

}  // namespace shelf
