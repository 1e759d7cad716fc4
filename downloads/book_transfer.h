// SPDX-License-Identifier: MIT
// One book's container on its way from the store into the BookFiles folder:
// a partial file of the container's full length, a progress file beside it
// (progress_file_format.md), a preparation thread that probes the address
// and opens or lays out the files, and one segment thread that fetches the
// rest. A pause, a broken connection or the end of the program leave both
// files; the next start resumes from the progress file, but only against the
// same copy on the server, and starts over otherwise.
//
// Threads: the download center's worker thread creates, starts, maintains and
// frees transfers, always under the center's list lock; Stop, Resume and
// MarkForDeletion are also called under that lock from the command threads.
// The preparation and segment threads touch only the transfer's own state.
// The folder's files belong to the transfer from Start until it is freed.
#ifndef VELLUM_DOWNLOADS_BOOK_TRANSFER_H_
#define VELLUM_DOWNLOADS_BOOK_TRANSFER_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "downloads/copy_identity.h"
#include "downloads/download_timing.h"
#include "downloads/transfer_segment.h"
#include "platform/read_write_file.h"

namespace downloads {

class BookTransfer {
 public:
  // Makes sure `folder` and its BookFiles folder exist.
  // REQUIRES: bookfile::IsPlainName(book_id).
  BookTransfer(std::string address, std::string book_id, std::string folder,
               const DownloadTiming& timing);
  // Stops every thread and waits for it, then syncs and closes the files; a
  // transfer marked for deletion also deletes them.
  ~BookTransfer();
  BookTransfer(const BookTransfer&) = delete;
  BookTransfer& operator=(const BookTransfer&) = delete;

  // Copies of the list entry's texts, for the list text. Guarded by the
  // center's list lock.
  std::string name;
  std::string file_size;
  std::string publish_date;
  std::vector<std::string> users;

  const std::string& book_id() const { return book_id_; }

  // Starts the preparation thread, once until the next Stop.
  void Start();
  // Pauses: the threads end soon after, the files stay.
  void Stop();
  // Clears the stopped state and starts again (probing anew, resuming from
  // the progress file). REQUIRES: !AnyThreadRunning().
  void Resume();
  // The files are deleted once the threads have ended. Call Stop as well.
  void MarkForDeletion() { flags_.being_deleted.store(true); }

  bool stopped() const { return flags_.stopped.load(); }
  bool being_deleted() const { return flags_.being_deleted.load(); }
  // Failed attempts to reach the address in the current preparation.
  int failed_attempts() const { return failed_attempts_.load(); }
  // Definite refusals (404, ...) in a row after which a preparation gives up.
  static constexpr int kMaxRefusals = 3;
  // The HTTP status with which the store refused the container for good
  // (kMaxRefusals times in a row; 404: it does not have it); 0 while there
  // is none. The transfer then stops trying; Resume tries again.
  int refused_status() const { return refused_status_.load(); }

  // The fraction received, 0 to 1; while stopped, the last value.
  float Progress();
  // The list entry's stored fraction, shown until the transfer knows better.
  void SetProgress(float fraction) { progress_.store(fraction); }

  // The worker's step, every pass: reaps the segment, applies the retry
  // policy to its outcome (restarting a broken range once the retry interval
  // has passed since its last start, starting over when the server's copy
  // changed), and closes (and for a deletion deletes) the files of a stopped
  // transfer once its threads have ended. True while the transfer is busy.
  bool MaintainTransfer();
  // Every byte fetched (and the transfer not in the middle of starting over).
  bool IsComplete() const;
  // The preparation thread or a segment thread runs; frees an ended segment.
  bool AnyThreadRunning();

  // The files of a download of `book_id` in `folder`'s BookFiles folder.
  static std::string PartialPath(const std::string& folder, const std::string& book_id);
  static std::string ProgressPath(const std::string& folder, const std::string& book_id);

 private:
  void Prepare();
  // Resumes from the files when they belong to `copy`, else lays them out
  // afresh. Leaves no files open on failure.
  void OpenFilesLocked(int32_t length, const CopyIdentity& copy);
  void StartSegmentLocked();
  void CloseFilesLocked(bool remove);
  void LaunchPreparation();
  bool WaitRetryInterval();

  const std::string address_;
  const std::string book_id_;
  const std::string partial_path_;
  const std::string progress_path_;
  const DownloadTiming timing_;

  TransferFlags flags_;
  std::atomic<bool> started_{false};
  std::atomic<bool> preparation_running_{false};
  std::atomic<int> failed_attempts_{0};
  std::atomic<int> refused_status_{0};
  std::atomic<int32_t> total_length_{0};
  std::atomic<float> progress_{0};
  std::thread preparation_;  // touched under the center's list lock only

  mutable std::mutex mu_;
  bool ranges_supported_ = false;                       // guarded by mu_
  CopyIdentity copy_;                                   // guarded by mu_
  std::unique_ptr<platform::ReadWriteFile> partial_;   // guarded by mu_
  std::unique_ptr<platform::ReadWriteFile> progress_file_;  // guarded by mu_
  std::unique_ptr<TransferSegment> segment_;            // guarded by mu_
  std::chrono::steady_clock::time_point restart_tick_;  // guarded by mu_
  bool start_over_ = false;   // guarded by mu_: the copy changed
  int changes_in_a_row_ = 0;  // guarded by mu_
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_BOOK_TRANSFER_H_
