// SPDX-License-Identifier: MIT
#include "downloads/book_transfer.h"

#include <algorithm>

#include "bookfile/book_location.h"
#include "common/file_routines.h"
#include "downloads/progress_record.h"
#include "downloads/url_probe.h"
#include "platform/file_system.h"

namespace downloads {
namespace {

using Clock = std::chrono::steady_clock;
using platform::ReadWriteFile;

// Upper bound on what is read from a progress file. A longer file is decoded only up to this many
// bytes.
constexpr size_t kMaxProgressFile = 4096;

}  // namespace

// Both files lie side by side in the BookFiles folder and are named after the book id, which is
// why the id must be a plain name.
std::string BookTransfer::PartialPath(const std::string& folder, const std::string& book_id) {
  return common::JoinPath(bookfile::BookFilesFolder(folder), book_id + "_temp.Vellum");
}

std::string BookTransfer::ProgressPath(const std::string& folder, const std::string& book_id) {
  return common::JoinPath(bookfile::BookFilesFolder(folder), book_id + ".cfg");
}

// `restart_tick_` starts at construction. MaintainTransfer's retry-interval checks measure from
// here until StartSegmentLocked resets it.
BookTransfer::BookTransfer(std::string address, std::string book_id, std::string folder,
                           const DownloadTiming& timing)
    : address_(std::move(address)),
      book_id_(std::move(book_id)),
      partial_path_(PartialPath(folder, book_id_)),
      progress_path_(ProgressPath(folder, book_id_)),
      timing_(timing),
      restart_tick_(Clock::now()) {
  common::CreateFolderTree(folder);
  common::CreateFolderTree(bookfile::BookFilesFolder(folder));
}

// `stopped` is set before the join, so the preparation's should_stop checks and WaitRetryInterval
// end it soon. The segment is released under `mu_` before CloseFilesLocked, since it holds raw
// pointers to both files.
BookTransfer::~BookTransfer() {
  flags_.stopped.store(true);
  if (preparation_.joinable()) preparation_.join();
  std::lock_guard<std::mutex> lock(mu_);
  segment_.reset();
  // A finished container is renamed next; it must be on the disk by then.
  if (partial_ && !being_deleted()) partial_->Sync();
  CloseFilesLocked(being_deleted());
}

void BookTransfer::Start() {
  // exchange makes repeated calls harmless until Stop clears `started_`. A total of -1 keeps
  // Progress from computing a fraction until a probe has given a length.
  if (started_.exchange(true)) return;
  total_length_.store(-1);
  LaunchPreparation();
}

// The segment is only asked to stop here. MaintainTransfer reaps it later and closes the files.
void BookTransfer::Stop() {
  flags_.stopped.store(true);
  started_.store(false);
  std::lock_guard<std::mutex> lock(mu_);
  if (segment_) segment_->RequestStop();
}

void BookTransfer::Resume() {
  flags_.stopped.store(false);
  Start();
}

// Before a layout, `next` or `total` is -1, so the stored value is returned, such as the list's
// fraction from SetProgress. Example: next 150000 of total 600000 stores and returns 0.25.
float BookTransfer::Progress() {
  int32_t next = flags_.next.load(), total = total_length_.load();
  if (!stopped() && next >= 0 && total > 0)
    progress_.store(static_cast<float>(next) / static_cast<float>(total));
  return progress_.load();
}

// A finished earlier thread must be joined before the std::thread is reassigned, because assigning
// to a joinable thread terminates the program. `preparation_running_` is set before the thread
// starts, so MaintainTransfer sees it at once.
void BookTransfer::LaunchPreparation() {
  if (preparation_.joinable()) preparation_.join();
  preparation_running_.store(true);
  preparation_ = std::thread([this] {
    Prepare();
    preparation_running_.store(false);
  });
}

// Sleeps in slices of 1 to 100 ms, so a stop or a deletion ends the wait within about 100 ms.
// Example: a 300 ms interval gives about three 100 ms slices. Returns false when interrupted.
bool BookTransfer::WaitRetryInterval() {
  auto until = Clock::now() + timing_.retry_interval;
  while (Clock::now() < until) {
    if (stopped() || being_deleted()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    std::this_thread::sleep_for(std::clamp(left, std::chrono::milliseconds(1),
                                           std::chrono::milliseconds(100)));
  }
  return !stopped() && !being_deleted();
}

// Probes until the address gives a positive length, counting failures and definite refusals in a
// row. It then lays out or resumes the files under `mu_` and starts a segment if bytes remain.
void BookTransfer::Prepare() {
  auto should_stop = [this] { return stopped() || being_deleted(); };
  failed_attempts_.store(0);
  refused_status_.store(0);
  int refusals = 0;  // definite refusals in a row
  ProbeResult probe;
  for (;;) {
    if (should_stop()) return;
    probe = ProbeUrl(address_, timing_.network_timeout, should_stop);
    // A length of 0 or an unknown length counts as a failed attempt, so an empty container is
    // never laid out.
    if (probe.length > 0) break;
    if (should_stop()) return;
    failed_attempts_.fetch_add(1);
    // A refusal that stays (404: the store does not have the book) fails
    // the entry with its reason instead of leaving it at 0 % for ever; one
    // that heals, as a book being put in place, is waited for a while.
    refusals = IsDefiniteRefusal(probe.status) ? refusals + 1 : 0;
    // With kMaxRefusals 3, the sequence 404, 404, 404 gives up after the third probe. The sequence
    // 404, 500, 404 resets the count at the 500 and keeps trying.
    if (refusals >= kMaxRefusals) {
      refused_status_.store(probe.status);
      return;
    }
    if (!WaitRetryInterval()) return;
  }
  std::lock_guard<std::mutex> lock(mu_);
  ranges_supported_ = probe.ranges_supported;
  OpenFilesLocked(probe.length, probe.copy);
  // A resumed file that is already whole (next == end) starts no segment. MaintainTransfer then
  // finds it complete.
  if (!should_stop() && partial_ && flags_.next.load() < flags_.end.load()) StartSegmentLocked();
}

// `next` and `end` go to -1 first, so a layout that fails leaves Progress and IsComplete without a
// valid range.
void BookTransfer::OpenFilesLocked(int32_t length, const CopyIdentity& copy) {
  CloseFilesLocked(false);
  start_over_ = false;
  copy_ = copy;
  total_length_.store(length);
  flags_.next.store(-1);
  flags_.end.store(-1);

  auto partial = ReadWriteFile::Open(partial_path_, ReadWriteFile::OpenMode::kExisting);
  auto progress = ReadWriteFile::Open(progress_path_, ReadWriteFile::OpenMode::kExisting);
  if (partial && progress) {
    std::string bytes(kMaxProgressFile, '\0');
    auto n = progress->ReadAt(0, bytes.data(), bytes.size());
    auto record = n ? DecodeProgressRecord(std::string_view(bytes.data(), *n)) : std::nullopt;
    // Resumes only when the record matches the probed copy, covers the whole length, has next
    // within [0, end] and the partial file has exactly that length. Example: a partial file with
    // surplus bytes starts over.
    if (record && record->copy.SameAs(copy) && record->total == length && record->end == length &&
        record->next >= 0 && record->next <= record->end &&
        partial->Length() == static_cast<uint64_t>(length)) {
      partial_ = std::move(partial);
      progress_file_ = std::move(progress);
      flags_.next.store(record->next);
      flags_.end.store(record->end);
      return;
    }
  }
  // Start over from zero: the partial file gets exactly the new length (its
  // old bytes count for nothing, the progress says so), then the progress.
  progress.reset();
  // An existing partial file is reused and resized; it is created only when it could not be
  // opened.
  if (!partial)
    partial = ReadWriteFile::Open(partial_path_, ReadWriteFile::OpenMode::kCreateOrTruncate);
  // On failure, `partial_` stays null, and MaintainTransfer then returns false.
  if (!partial || !partial->SetLength(static_cast<uint64_t>(length))) return;
  progress = ReadWriteFile::Open(progress_path_, ReadWriteFile::OpenMode::kCreateOrTruncate);
  ProgressRecord record;
  record.total = length;
  record.next = 0;
  record.end = length;
  record.copy = copy;
  // The progress record is written only after the partial file has its length, so a record never
  // describes a file that is not laid out.
  if (!progress || !progress->WriteAt(0, EncodeProgressRecord(record))) return;
  partial_ = std::move(partial);
  progress_file_ = std::move(progress);
  flags_.next.store(0);
  flags_.end.store(length);
}

// The segment gets raw pointers to `flags_` and both files, so they must outlive it.
// `restart_tick_` marks this start for the retry interval.
void BookTransfer::StartSegmentLocked() {
  TransferSegment::Range range;
  range.address = address_;
  range.next = flags_.next.load();
  range.end = flags_.end.load();
  range.total = total_length_.load();
  range.ranges_supported = ranges_supported_;
  range.copy = copy_;
  range.timeout = timing_.network_timeout;
  segment_ = std::make_unique<TransferSegment>(std::move(range), &flags_, partial_.get(),
                                               progress_file_.get());
  segment_->Start();
  restart_tick_ = Clock::now();
}

// `remove` is true for a deletion and for starting over after the copy changed.
void BookTransfer::CloseFilesLocked(bool remove) {
  partial_.reset();
  progress_file_.reset();
  if (remove) {
    platform::RemoveFile(partial_path_);
    platform::RemoveFile(progress_path_);
  }
}

// True while the preparation runs, a segment runs, or a retry or start-over is still pending.
bool BookTransfer::MaintainTransfer() {
  if (preparation_running_.load()) return true;
  std::lock_guard<std::mutex> lock(mu_);
  bool stopping = stopped() || being_deleted();
  if (segment_) {
    if (stopping) segment_->RequestStop();
    if (segment_->running()) return true;
    SegmentOutcome outcome = segment_->outcome();
    segment_.reset();
    // Outcomes other than kCopyChanged and kComplete (a broken or refused range) leave the count
    // as it is and fall through to the retry below.
    if (outcome == SegmentOutcome::kCopyChanged) {
      start_over_ = true;
      ++changes_in_a_row_;
    } else if (outcome == SegmentOutcome::kComplete) {
      changes_in_a_row_ = 0;
    }
  }
  if (stopping) {
    CloseFilesLocked(being_deleted());
    return false;
  }
  if (!partial_) return false;
  auto since_start = Clock::now() - restart_tick_;
  if (start_over_) {
    // Once at once; a copy that keeps changing is tried again only as often
    // as a broken connection.
    if (changes_in_a_row_ > 1 && since_start <= timing_.retry_interval) return true;
    start_over_ = false;
    // The old files are deleted and `next`/`end` cleared before the new preparation, which probes
    // again and lays out for the new copy.
    CloseFilesLocked(true);
    flags_.next.store(-1);
    flags_.end.store(-1);
    restart_tick_ = Clock::now();
    LaunchPreparation();
    return true;
  }
  if (flags_.next.load() < flags_.end.load()) {
    // A broken range is restarted from the saved `next` only once the retry interval has passed
    // since the last segment start.
    if (since_start > timing_.retry_interval) StartSegmentLocked();
    return true;
  }
  // `partial_` stays open, so IsComplete still holds afterwards.
  progress_file_.reset();  // complete; the file stays until the book is in place
  return false;
}

bool BookTransfer::IsComplete() const {
  std::lock_guard<std::mutex> lock(mu_);
  int32_t next = flags_.next.load();
  // A transfer that is starting over, still preparing, or still has a segment is not reported
  // complete, even when next has reached end.
  return next >= 0 && next >= flags_.end.load() && partial_ && !segment_ && !start_over_ &&
         !preparation_running_.load();
}

// Reaping here lets callers such as Resume's precondition see an ended segment as no thread.
bool BookTransfer::AnyThreadRunning() {
  if (preparation_running_.load()) return true;
  std::lock_guard<std::mutex> lock(mu_);
  if (segment_ && !segment_->running()) segment_.reset();
  return segment_ != nullptr;
}

}  // namespace downloads
