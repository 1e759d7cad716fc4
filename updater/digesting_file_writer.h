// SPDX-License-Identifier: MIT
// Writes files from pieces that arrive on one thread (a download's body)
// while a second thread of its own computes each file's checks and writes it,
// so that hashing and writing overlap with receiving. Pieces are gathered
// into blocks of kBlockBytes and written a block at a time. At most kBlocks
// blocks exist, made once and used for every file, so memory does not grow
// with the file: when all are queued, Add waits for the writing thread.
//
// Files follow one another: Begin, Add..., End for each. End returns at once,
// so the next file's bytes can be received while the writing thread finishes
// the previous one; TakeChecks hands out each ended file's checks in the
// order the files were begun. These are called from one thread (the owner);
// the writing thread is internal.
// Files are written from offset 0 and are not flushed.
#ifndef VELLUM_UPDATER_DIGESTING_FILE_WRITER_H_
#define VELLUM_UPDATER_DIGESTING_FILE_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/read_write_file.h"
#include "updater/file_digest.h"

namespace updater {

class DigestingFileWriter {
 public:
  static constexpr size_t kBlockBytes = 256 << 10;
  static constexpr size_t kBlocks = 6;

  // Starts the writing thread; blocks are made when first needed.
  DigestingFileWriter();
  // Ends a file in progress, waits for every file to be written and ends the
  // writing thread.
  ~DigestingFileWriter();
  DigestingFileWriter(const DigestingFileWriter&) = delete;
  DigestingFileWriter& operator=(const DigestingFileWriter&) = delete;

  // Starts a file. REQUIRES: `file` is open and empty; the previous file, if
  // any, has ended.
  void Begin(std::unique_ptr<platform::ReadWriteFile> file);
  // Takes a copy of `bytes`. False once a write of this file has failed:
  // nothing after the failure is written, and the caller should stop.
  // REQUIRES: a file has begun and not ended.
  bool Add(std::string_view bytes);
  // Queues what is left of the file begun last; the writing thread finishes
  // and closes it. Does nothing when no file is in progress.
  void End();
  // Waits until the oldest ended file whose checks were not taken yet is
  // written and closed. The checks of every byte added to it, or
  // std::nullopt when a write failed (or no ended file is waiting).
  std::optional<FileCheck> TakeChecks();
  // How many ended files wait for TakeChecks.
  size_t waiting() const { return jobs_.size() - (adding_ ? 1 : 0); }

 private:
  // One file from Begin until its checks are taken.
  struct Job {
    std::unique_ptr<platform::ReadWriteFile> file;  // the writing thread's
    FileDigest digest;                              // the writing thread's
    uint64_t offset = 0;                            // the writing thread's
    bool failed = false;   // a write failed; guarded by mu_
    bool written = false;  // every block is written, the file closed; guarded by mu_
  };
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    Job* job = nullptr;
    bool last = false;  // the job's final block (possibly empty)
  };

  void Write();                          // the writing thread's loop
  void Submit(bool last);                // queues `filling_`
  bool TakeFreeBlock();                  // into `filling_`; false when a write failed
  void WriteBlock(Block& block, bool failed);  // on the writing thread

  Block filling_;  // owner thread only
  // Begun files whose checks are not taken yet, oldest first; owner thread
  // only (the writing thread reaches a job through its blocks).
  std::deque<std::unique_ptr<Job>> jobs_;
  bool adding_ = false;  // the newest job is still taking bytes; owner only
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Block> queued_;  // guarded by mu_
  std::vector<Block> free_;   // guarded by mu_
  size_t allocated_ = 0;      // guarded by mu_
  bool ending_ = false;       // guarded by mu_
  std::thread writer_;  // started last, once everything above exists
};

}  // namespace updater

#endif  // VELLUM_UPDATER_DIGESTING_FILE_WRITER_H_
