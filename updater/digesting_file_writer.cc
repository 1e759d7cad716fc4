// SPDX-License-Identifier: MIT
#include "updater/digesting_file_writer.h"

#include <algorithm>
#include <cstring>

namespace updater {

DigestingFileWriter::DigestingFileWriter() : writer_([this] { Write(); }) {}

DigestingFileWriter::~DigestingFileWriter() {
  if (file_) Finish();
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void DigestingFileWriter::Begin(std::unique_ptr<platform::ReadWriteFile> file) {
  file_ = std::move(file);
  digest_ = std::make_unique<FileDigest>();
  offset_ = 0;
  std::lock_guard<std::mutex> lock(mu_);
  failed_ = false;
}

bool DigestingFileWriter::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!filling_.bytes && !TakeFreeBlock()) return false;
    size_t n = std::min(bytes.size(), kBlockBytes - filling_.size);
    std::memcpy(filling_.bytes.get() + filling_.size, bytes.data(), n);
    filling_.size += n;
    bytes.remove_prefix(n);
    if (filling_.size == kBlockBytes) Submit();
  }
  std::lock_guard<std::mutex> lock(mu_);
  return !failed_;
}

std::optional<FileCheck> DigestingFileWriter::Finish() {
  if (!file_) return std::nullopt;
  if (filling_.size > 0) Submit();
  bool failed = false;
  {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [this] { return pending_ == 0; });
    failed = failed_;
  }
  std::optional<FileCheck> check;
  if (!failed) check = FileCheck{digest_->length(), digest_->crc32(), digest_->FinishSha256()};
  file_.reset();
  digest_.reset();
  return check;
}

bool DigestingFileWriter::TakeFreeBlock() {
  std::unique_lock<std::mutex> lock(mu_);
  if (free_.empty() && allocated_ < kBlocks) {
    ++allocated_;
    filling_.bytes = std::make_unique_for_overwrite<char[]>(kBlockBytes);
    return true;
  }
  changed_.wait(lock, [this] { return !free_.empty() || failed_; });
  if (failed_) return false;
  filling_ = std::move(free_.back());
  free_.pop_back();
  return true;
}

void DigestingFileWriter::Submit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queued_.push_back(std::move(filling_));
    ++pending_;
  }
  changed_.notify_all();
  filling_ = Block{};
}

void DigestingFileWriter::Write() {
  for (;;) {
    Block block;
    bool failed = false;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
      if (queued_.empty()) return;
      block = std::move(queued_.front());
      queued_.pop_front();
      failed = failed_;
    }
    // After a failed write nothing more of the file is written: it ends where
    // the failure left it, and its checks are not wanted.
    if (!failed) {
      std::string_view bytes(block.bytes.get(), block.size);
      failed = !file_->WriteAt(offset_, bytes);
      if (!failed) digest_->Add(bytes);
      offset_ += block.size;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      failed_ = failed_ || failed;
      block.size = 0;
      free_.push_back(std::move(block));
      --pending_;
    }
    changed_.notify_all();
  }
}

}  // namespace updater
