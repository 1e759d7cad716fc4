// SPDX-License-Identifier: MIT
#include "downloads/transfer_segment.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "downloads/container_request.h"
#include "downloads/progress_record.h"

namespace downloads {
namespace {

// A block that has been filling this long is written even when it is under kBlockSize.
constexpr std::chrono::milliseconds kBlockAge{500};

}  // namespace

TransferSegment::TransferSegment(Range range, TransferFlags* flags,
                                 platform::ReadWriteFile* partial,
                                 platform::ReadWriteFile* progress)
    : range_(std::move(range)),
      flags_(flags),
      partial_(partial),
      progress_(progress),
      next_(range_.next) {}

// The stop flag is one input to the request's should_stop, so a running request ends and the join
// cannot wait forever on a live connection.
TransferSegment::~TransferSegment() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

// running_ is set before the thread exists, so a caller that polls running() right after Start
// never sees false before Run has begun.
void TransferSegment::Start() {
  running_.store(true);
  thread_ = std::thread([this] {
    Run();
    running_.store(false);
  });
}

void TransferSegment::Run() {
  // A Range header is sent only for a nonzero offset on a server that takes ranges; otherwise the
  // answer starts at zero, and the verdict's skip drops the body bytes before next_.
  bool range_sent = range_.ranges_supported && range_.next > 0;
  ContainerRequest request;
  request.address = range_.address;
  request.range_from = range_sent ? range_.next : -1;
  request.timeout = range_.timeout;
  request.should_stop = [this] {
    return stop_.load() || flags_->stopped.load() || flags_->being_deleted.load();
  };
  request.on_head = [this, range_sent](const AnswerHead& head) {
    AnswerVerdict verdict = CheckAnswer(head, range_sent, next_, range_.copy);
    copy_changed_ = verdict.kind == AnswerVerdict::kCopyChanged;
    skip_ = verdict.skip;
    return verdict.kind == AnswerVerdict::kUse;
  };
  request.on_body = [this](const char* data, size_t size) { return TakeBody(data, size); };
  RunContainerRequest(request);

  // Whatever arrived before the connection ended is still good data.
  if (buffered_ > 0 && !request.should_stop()) WriteBlock();
  // Completion is checked first, so a range whose last block landed just before a stop still
  // counts as complete.
  if (next_ >= range_.end)
    outcome_ = SegmentOutcome::kComplete;
  else if (request.should_stop())
    outcome_ = SegmentOutcome::kStopped;
  else if (copy_changed_)
    outcome_ = SegmentOutcome::kCopyChanged;
  else
    outcome_ = SegmentOutcome::kRetryLater;
}

bool TransferSegment::TakeBody(const char* data, size_t size) {
  if (skip_ > 0) {
    // Example: with skip_ 5000 and a 4096-byte chunk, all 4096 bytes are dropped, 904 remain to
    // skip, and nothing is buffered.
    size_t dropped = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(size)));
    skip_ -= static_cast<int64_t>(dropped);
    data += dropped;
    size -= dropped;
  }
  while (size > 0) {
    // n is capped by the chunk, the free room in the buffer and the part of the range not yet
    // buffered, so the buffer never runs past range_.end.
    size_t wanted = static_cast<size_t>(range_.end - next_) - buffered_;
    size_t n = std::min({size, kBlockSize - buffered_, wanted});
    if (buffered_ == 0) block_started_ = std::chrono::steady_clock::now();
    std::memcpy(buffer_ + buffered_, data, n);
    buffered_ += n;
    data += n;
    size -= n;
    // A slow connection writes what it has twice a second, so that progress
    // moves and a pause or a crash loses little.
    if (buffered_ == kBlockSize || buffered_ == static_cast<size_t>(range_.end - next_) ||
        std::chrono::steady_clock::now() - block_started_ >= kBlockAge) {
      if (!WriteBlock()) return false;
      // Returning false ends the body read, so bytes past the range are never buffered.
      if (next_ >= range_.end) return false;  // all there; the rest is not ours
    }
  }
  return true;
}

// buffered_ is cleared before the flag check, so a refused block is thrown away and not written by
// the flush at the end of Run.
bool TransferSegment::WriteBlock() {
  std::lock_guard<std::mutex> lock(flags_->write_lock);
  size_t n = buffered_;
  buffered_ = 0;
  if (flags_->stopped.load() || flags_->being_deleted.load()) return false;
  // A failed write leaves next_ unchanged, so the same bytes are fetched again on a retry.
  if (!partial_->WriteAt(static_cast<uint64_t>(next_), std::string_view(buffer_, n))) return false;
  next_ += static_cast<int32_t>(n);
  // Progress errors are not fatal: the next block's update tries again, and
  // a stale record only means fetching some bytes twice.
  progress_->WriteAt(0, EncodeProgressHead(range_.total, next_, range_.end));
  // The shared flags are updated only after the progress record, so they never claim more than the
  // partial file holds.
  flags_->next.store(next_);
  flags_->end.store(range_.end);
  return true;
}

}  // namespace downloads
