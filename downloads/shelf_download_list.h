// SPDX-License-Identifier: MIT
// The download center as the shelf keeps it while its command server runs
// (shelf/shelf_state.h makes it at the start and stops it at the end). It
// serves the center as its host with the book files subsystem (finding,
// registering and finishing books in the library) and runs download
// requests on a few threads of its own.
//
// Thread-safe. Stop (from the thread that stops the server) waits for the
// running requests, whose fetches end once the server no longer runs, then
// stops the center.
#ifndef VELLUM_DOWNLOADS_SHELF_DOWNLOAD_LIST_H_
#define VELLUM_DOWNLOADS_SHELF_DOWNLOAD_LIST_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bookfile/book_folders.h"
#include "downloads/download_center.h"
#include "downloads/download_host.h"
#include "downloads/request_pool.h"

namespace downloads {

class ShelfDownloadList final : private DownloadHost {
 public:
  struct Options {
    // The command server runs; new transfers and fetches stop when it does.
    std::function<bool()> server_running;
    // The install directory (ending with the separator): cover images and
    // relative book locations start there.
    std::string program_directory;
    // Shows the shelf's network-error message for a request that added
    // nothing; called on the request's thread with the fetched address.
    // May be empty.
    std::function<void(const std::string& address)> report_failure;
    // Tells the user that the store refused a book's container for good
    // (HTTP `status`); called on the center's worker thread. May be empty.
    std::function<void(const std::string& name, int status)> report_refused;
    // Tells the user that books asked for are already on the shelf; called
    // on a request thread. May be empty.
    std::function<void(const std::vector<std::string>& names)> report_already_here;
    DownloadTiming timing;
  };

  // Creates the center for `root_folder` (the book folder) and loads it.
  ShelfDownloadList(std::string root_folder, Options options);
  ~ShelfDownloadList() override;

  // Ends the requests and the center and saves the list; safe to call again.
  void Stop();
  DownloadCenter& center() { return center_; }

  // Requests run at once at most, and wait at most, beyond the running ones.
  static constexpr size_t kRequestWorkers = 4;
  static constexpr size_t kMaxWaitingRequests = 64;

  // Asks the store at `address` for the books to download for `user_id`
  // (UTF-8) and queues them, on one of the request threads;
  // returns at once. Ignored once stopped; a request past the waiting ones
  // is reported as failed.
  void RequestDownload(std::string address, std::string user_id);

 private:
  bool IsRunning() const override;
  std::string LocateBookFile(const std::string& book_id) override;
  bool RegisterBookFile(const std::string& path) override;
  bool FinishDownload(const std::string& book_id, const std::vector<std::string>& users) override;
  void DownloadRefused(const std::string& book_id, const std::string& name, int status) override;

  const bookfile::BookFolders folders_;
  const Options options_;
  std::atomic<bool> stopped_{false};
  RequestPool requests_{kRequestWorkers, kMaxWaitingRequests};
  DownloadCenter center_;  // last: it calls the host from its worker
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_SHELF_DOWNLOAD_LIST_H_
