// SPDX-License-Identifier: MIT
// The download list of the running shelf: the queue of books to download
// (kept in DownloadFiles.xml in the book folder), at most five transfers
// running at a time, the finished downloads until the shelf takes them, and
// the list texts the shelf movie asks for.
//
// Thread-safe: the command threads, the download-request threads and the
// window thread call it at any time. A worker thread makes a pass every
// 200 ms: it maintains the transfers, finishes complete ones (through the
// host), starts waiting entries and rebuilds the list text. The list lock
// guards the lists and their entries; ListText only takes the text lock, so
// it never waits for a pass.
//
// Lifetime: created and loaded when the command server starts; Stop (or
// destruction) ends the worker, stops every transfer (their files stay for
// the next run) and saves the list. The host must outlive the center.
#ifndef VELLUM_DOWNLOADS_DOWNLOAD_CENTER_H_
#define VELLUM_DOWNLOADS_DOWNLOAD_CENTER_H_

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "downloads/book_transfer.h"
#include "downloads/download_host.h"
#include "downloads/download_item.h"
#include "downloads/download_timing.h"

namespace downloads {

class DownloadCenter {
 public:
  // `folder` is the book folder. REQUIRES: `host` outlives the center.
  DownloadCenter(std::string folder, DownloadHost* host, DownloadTiming timing = {});
  ~DownloadCenter();
  DownloadCenter(const DownloadCenter&) = delete;
  DownloadCenter& operator=(const DownloadCenter&) = delete;

  // Reads DownloadFiles.xml into the queue (a missing or malformed file gives
  // an empty queue) and starts the worker. Once, right after creation.
  void LoadList();

  // Adds the books of a store answer for `user_id`: a book already here is
  // registered again and goes to the finished list (once); a book already
  // queued gains the user; any other book with a usable id and address is
  // queued. Every book's name counts as added. True when the answer held a
  // <Download> with a <DownloadUrl>. The names of the books already here
  // are appended to `already_here` when given.
  bool QueueFromAnswer(const std::string& user_id, std::string_view answer,
                       std::vector<std::string>* already_here = nullptr);

  // Pauses or resumes the queued books among the comma-separated `ids`; a
  // resume also clears the error mark. True when any id was queued.
  bool SetPaused(std::string_view ids, std::string_view user_id, bool pause);
  // Removes them; running ones once their threads have ended, with their
  // partial and progress files. True when any id was queued.
  bool RemoveDownloads(std::string_view ids, std::string_view user_id);

  // The list text for the shelf movie, as of the last pass.
  std::string ListText();
  // The finished downloads as XML; they are removed from the list.
  std::string TakeFinished();
  // Appends the names of the books added since the last call, the first
  // kMaxAddedNames of them; returns the number of books added.
  size_t TakeAddedNames(std::vector<std::string>* names);

  // Writes DownloadFiles.xml (through a temporary file) when its text
  // changed since the last successful save. False when the write failed:
  // the worker's next pass tries again.
  bool SaveList();
  // Ends the worker and every transfer and saves the list. Idempotent.
  void Stop();

  // The running limit.
  static constexpr size_t kMaxRunning = 5;
  // A finished container that fails this often marks its entry in error.
  static constexpr int kMaxFinishFailures = 3;
  // Names kept for TakeAddedNames: the notice shows a few and the count,
  // and nothing may grow for a whole run when nobody takes them.
  static constexpr size_t kMaxAddedNames = 64;

 private:
  using ItemList = std::vector<std::unique_ptr<DownloadItem>>;

  void Work();
  void Pass();
  void FinishTransfer(BookTransfer* transfer);
  void ScheduleTransfers();
  void RebuildListText();
  void StopTransfers();
  size_t RunningCountLocked() const;
  DownloadItem* FindQueuedLocked(std::string_view book_id);
  void FreeTransferLocked(BookTransfer* transfer);
  std::string FinalPath(const std::string& book_id) const;

  const std::string folder_;
  DownloadHost* const host_;
  const DownloadTiming timing_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> worker_finished_{false};
  std::thread worker_;
  std::mutex wake_mu_;
  std::condition_variable wake_;

  std::mutex list_mu_;
  ItemList queue_;                                      // guarded by list_mu_
  ItemList finished_;                                   // guarded by list_mu_
  std::vector<std::unique_ptr<BookTransfer>> active_;   // guarded by list_mu_
  std::vector<std::string> added_names_;                // guarded by list_mu_
  size_t added_count_ = 0;                              // guarded by list_mu_
  std::vector<std::string> arrived_;  // guarded by list_mu_: found at load, to register
  std::string last_saved_;                              // guarded by list_mu_
  bool list_changed_ = false;  // guarded by list_mu_: entries finished or removed

  std::mutex text_mu_;
  std::string list_text_;  // guarded by text_mu_
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_DOWNLOAD_CENTER_H_
