// SPDX-License-Identifier: MIT
#include "updater/digesting_file_writer.h"

#include <algorithm>
#include <cstring>

namespace updater {

// The writing thread starts in the initializer list; writer_ is declared last, so every member it
// touches already exists.
DigestingFileWriter::DigestingFileWriter() : writer_([this] { Write(); }) {}

DigestingFileWriter::~DigestingFileWriter() {
  // Queues the final block of a file still in progress, so that file is written and closed before
  // the thread stops.
  End();
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;  // the thread still writes every queued block first
  }
  changed_.notify_all();
  // Write returns only once queued_ is empty and ending_ is set, so every queued block is written
  // first.
  writer_.join();
}

void DigestingFileWriter::Begin(std::unique_ptr<platform::ReadWriteFile> file) {
  auto job = std::make_unique<Job>();
  job->file = std::move(file);
  jobs_.push_back(std::move(job));
  // Until End, waiting() leaves this job out, so TakeChecks cannot take it.
  adding_ = true;
}

bool DigestingFileWriter::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    // A block is taken only while bytes remain, so an empty Add takes none.
    if (!filling_.bytes && !TakeFreeBlock()) return false;
    // With 262143 of 262144 bytes filled, 10 bytes copy 1, submit the full block, take another and
    // copy 9.
    size_t n = std::min(bytes.size(), kBlockBytes - filling_.size);
    std::memcpy(filling_.bytes.get() + filling_.size, bytes.data(), n);
    filling_.size += n;
    bytes.remove_prefix(n);
    if (filling_.size == kBlockBytes) Submit(false);
  }
  std::lock_guard<std::mutex> lock(mu_);
  // A failure seen here may come from an earlier block; one in a block just queued shows on a
  // later Add.
  return !jobs_.back()->failed;
}

void DigestingFileWriter::End() {
  if (!adding_) return;
  // The final block may be empty (no storage): it only tells the writing
  // thread that the file is complete.
  Submit(true);
  adding_ = false;
}

std::optional<FileCheck> DigestingFileWriter::TakeChecks() {
  if (waiting() == 0) return std::nullopt;
  std::unique_ptr<Job> job = std::move(jobs_.front());
  jobs_.pop_front();
  bool failed = false;
  {
    std::unique_lock<std::mutex> lock(mu_);
    // Only the job's last block sets written, so the file is complete and closed here.
    changed_.wait(lock, [&job] { return job->written; });
    failed = job->failed;
  }
  if (failed) return std::nullopt;
  return FileCheck{job->digest.length(), job->digest.crc32(), job->digest.FinishSha256()};
}

bool DigestingFileWriter::TakeFreeBlock() {
  const Job* job = jobs_.back().get();
  std::unique_lock<std::mutex> lock(mu_);
  // Blocks are made lazily up to kBlocks; after that the owner waits for the writing thread to
  // free one.
  if (free_.empty() && allocated_ < kBlocks) {
    ++allocated_;
    filling_.bytes = std::make_unique_for_overwrite<char[]>(kBlockBytes);
    return true;
  }
  // A failed job also wakes the wait, so Add stops instead of waiting for a block.
  changed_.wait(lock, [this, job] { return !free_.empty() || job->failed; });
  if (job->failed) return false;
  filling_.bytes = std::move(free_.back().bytes);
  free_.pop_back();
  return true;
}

void DigestingFileWriter::Submit(bool last) {
  filling_.job = jobs_.back().get();
  filling_.last = last;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queued_.push_back(std::move(filling_));
  }
  changed_.notify_all();
  // The next Add takes a fresh block; an empty final block carries no storage.
  filling_ = Block{};
}

void DigestingFileWriter::WriteBlock(Block& block, bool failed) {
  Job& job = *block.job;
  // After a failed write nothing more of the file is written: it ends where
  // the failure left it, and its checks are not wanted.
  if (!failed && block.size > 0) {
    std::string_view bytes(block.bytes.get(), block.size);
    failed = !job.file->WriteAt(job.offset, bytes);
    if (!failed) job.digest.Add(bytes);
    job.offset += block.size;
  }
  // The file is closed at its last block even after a failure.
  if (block.last) job.file.reset();
  std::lock_guard<std::mutex> lock(mu_);
  job.failed = job.failed || failed;
  if (block.last) job.written = true;
  // The empty final block has no storage and is not added to free_.
  if (block.bytes) free_.push_back(Block{std::move(block.bytes)});
}

void DigestingFileWriter::Write() {
  for (;;) {
    Block block;
    bool failed = false;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
      // Ending with nothing queued: every block queued before ending_ has been written.
      if (queued_.empty()) return;
      block = std::move(queued_.front());
      queued_.pop_front();
      failed = block.job->failed;
    }
    WriteBlock(block, failed);
    changed_.notify_all();
  }
}

}  // namespace updater
