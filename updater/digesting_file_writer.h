// SPDX-License-Identifier: MIT
// Writes files from pieces that arrive on one thread (a download's body)
// while a second thread of its own computes each file's checks and writes it,
// so that hashing and writing overlap with receiving. Pieces are gathered
// into blocks of kBlockBytes and written a block at a time. At most kBlocks
// blocks exist, made once and used for every file, so memory does not grow
// with the file: when all are queued, Add waits for the writing thread.
//
// One file at a time: Begin, Add..., Finish. These are called from one thread
// (the owner); the writing thread is internal. Files are written from offset
// 0 and are not flushed.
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
  // Finishes a file in progress and ends the writing thread.
  ~DigestingFileWriter();
  DigestingFileWriter(const DigestingFileWriter&) = delete;
  DigestingFileWriter& operator=(const DigestingFileWriter&) = delete;

  // Starts a file. REQUIRES: `file` is open and empty; no file in progress.
  void Begin(std::unique_ptr<platform::ReadWriteFile> file);
  // Takes a copy of `bytes`. False once a write of this file has failed:
  // nothing after the failure is written, and the caller should stop.
  bool Add(std::string_view bytes);
  // Writes what is left, waits until it is written and closes the file. The
  // checks of every byte added, or std::nullopt when a write failed (or no
  // file was begun).
  std::optional<FileCheck> Finish();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };

  void Write();          // the writing thread's loop
  void Submit();         // queues `filling_`
  bool TakeFreeBlock();  // into `filling_`; false when a write failed

  Block filling_;  // owner thread only
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Block> queued_;  // guarded by mu_
  std::vector<Block> free_;   // guarded by mu_
  size_t allocated_ = 0;      // guarded by mu_
  size_t pending_ = 0;        // blocks queued or being written; guarded by mu_
  bool failed_ = false;       // a write of this file failed; guarded by mu_
  bool ending_ = false;       // guarded by mu_
  // The file in progress: the writing thread's while blocks are pending, the
  // owner's otherwise.
  std::unique_ptr<platform::ReadWriteFile> file_;
  std::unique_ptr<FileDigest> digest_;
  uint64_t offset_ = 0;
  std::thread writer_;  // started last, once everything above exists
};

}  // namespace updater

#endif  // VELLUM_UPDATER_DIGESTING_FILE_WRITER_H_
