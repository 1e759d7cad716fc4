// SPDX-License-Identifier: MIT
// One range of a transfer, fetched on a thread of its own into the partial
// file, block by block, each block followed by the progress it claims.
//
// The segment's thread is the only writer of its range; every block write
// and progress update of all segments of all transfers happens under one
// process-wide lock, which the writer takes before looking at the transfer's
// stopped and being-deleted flags, so no block lands after a pause or a
// deletion has been seen. The owner (BookTransfer) creates, starts and frees
// segments on the download center's worker thread; the files and the shared
// flags must outlive the segment.
#ifndef VELLUM_DOWNLOADS_TRANSFER_SEGMENT_H_
#define VELLUM_DOWNLOADS_TRANSFER_SEGMENT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "downloads/copy_identity.h"
#include "platform/read_write_file.h"

namespace downloads {

// What a transfer shares with its segment's thread.
struct TransferFlags {
  std::atomic<bool> stopped{false};
  std::atomic<bool> being_deleted{false};
  // The range still to fetch, as last recorded in the progress file.
  std::atomic<int32_t> next{-1};
  std::atomic<int32_t> end{-1};
  // Taken by each segment while it writes the transfer's partial and
  // progress files.
  std::mutex write_lock;
};

// How a segment's thread ended; the owner decides what follows (one place
// applies the retry policy: BookTransfer::MaintainTransfer).
enum class SegmentOutcome {
  kComplete,     // every byte of the range is written
  kStopped,      // a pause, a deletion or the owner's stop
  kRetryLater,   // network trouble, a refused answer or a write error
  kCopyChanged,  // the server holds another copy now: start over from zero
};

class TransferSegment {
 public:
  struct Range {
    std::string address;
    int32_t next = 0;
    int32_t end = 0;
    int32_t total = 0;
    bool ranges_supported = false;
    CopyIdentity copy;  // the copy the partial file holds bytes of
    std::chrono::milliseconds timeout{30000};
  };

  // REQUIRES: `flags`, `partial` and `progress` outlive this object.
  TransferSegment(Range range, TransferFlags* flags, platform::ReadWriteFile* partial,
                  platform::ReadWriteFile* progress);
  // Sets the stop flag and waits for the thread.
  ~TransferSegment();
  TransferSegment(const TransferSegment&) = delete;
  TransferSegment& operator=(const TransferSegment&) = delete;

  void Start();
  void RequestStop() { stop_.store(true); }
  bool running() const { return running_.load(); }
  // Valid once running() is false.
  SegmentOutcome outcome() const { return outcome_; }

  // Bytes written per block (fewer when a block has been filling for half a
  // second, or at the end of an answer).
  static constexpr size_t kBlockSize = 102400;

 private:
  void Run();
  bool TakeBody(const char* data, size_t size);
  // Writes the buffered block and then the progress; false when the block
  // must not or could not be written.
  bool WriteBlock();

  const Range range_;
  TransferFlags* const flags_;
  platform::ReadWriteFile* const partial_;
  platform::ReadWriteFile* const progress_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
  // Owned by the segment's thread while it runs.
  SegmentOutcome outcome_ = SegmentOutcome::kRetryLater;
  int32_t next_;
  int64_t skip_ = 0;  // body bytes still to drop before `next_`
  bool copy_changed_ = false;
  size_t buffered_ = 0;
  std::chrono::steady_clock::time_point block_started_;  // first byte of the buffered block
  char buffer_[kBlockSize];
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_TRANSFER_SEGMENT_H_
