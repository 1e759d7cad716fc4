// SPDX-License-Identifier: MIT
// The download center as the shelf keeps it while its command server runs
// (shelf/shelf_state.h makes it at the start and stops it at the end). It
// serves the center as its host with the book files subsystem (finding,
// registering and finishing books in the library) and runs download
// requests on threads of its own.
//
// Thread-safe. Stop (from the thread that stops the server) waits for the
// running requests, whose fetches end once the server no longer runs, then
// stops the center.
#ifndef VELLUM_DOWNLOADS_SHELF_DOWNLOAD_LIST_H_
#define VELLUM_DOWNLOADS_SHELF_DOWNLOAD_LIST_H_

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bookfile/book_folders.h"
#include "downloads/download_center.h"
#include "downloads/download_host.h"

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
    DownloadTiming timing;
  };

  // Creates the center for `root_folder` (the book folder) and loads it.
  ShelfDownloadList(std::string root_folder, Options options);
  ~ShelfDownloadList() override;

  // Ends the requests and the center and saves the list; safe to call again.
  void Stop();
  DownloadCenter& center() { return center_; }

  // Asks the store at `address` for the books to download for `user_id`
  // (system code page) and queues them, on a thread of its own; returns at
  // once. Ignored once stopped.
  void RequestDownload(std::string address, std::string user_id);

 private:
  bool IsRunning() const override;
  std::string LocateBookFile(const std::string& book_id) override;
  bool RegisterBookFile(const std::string& path) override;
  bool FinishDownload(const std::string& book_id, const std::vector<std::string>& users) override;

  struct Request {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  const bookfile::BookFolders folders_;
  const Options options_;
  std::atomic<bool> stopped_{false};
  std::mutex requests_mu_;
  std::list<Request> requests_;  // guarded by requests_mu_
  DownloadCenter center_;        // last: it calls the host from its worker
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_SHELF_DOWNLOAD_LIST_H_
