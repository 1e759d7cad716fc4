// SPDX-License-Identifier: MIT
#include "downloads/shelf_download_list.h"

#include "bookfile/book_location.h"
#include "bookfile/book_registration.h"
#include "common/http_fetch.h"
#include "downloads/download_request.h"
#include "downloads/finish_download.h"

namespace downloads {

// Members are built in declaration order. `folders_` copies the program directory before `options`
// is moved, and `center_` reads `options_.timing` after `options_` is set.
ShelfDownloadList::ShelfDownloadList(std::string root_folder, Options options)
    : folders_{options.program_directory, root_folder},
      options_(std::move(options)),
      center_(root_folder, this, options_.timing) {
  center_.LoadList();
}

ShelfDownloadList::~ShelfDownloadList() { Stop(); }

// The flag is set first so that callbacks still running on request threads report nothing. The
// requests end before the center, so none queues into a stopped center.
void ShelfDownloadList::Stop() {
  stopped_.store(true);
  requests_.Stop();
  center_.Stop();
}

void ShelfDownloadList::RequestDownload(std::string address, std::string user_id) {
  if (stopped_.load()) return;
  // The address and user id are copied into the job because it runs later on a pool thread.
  auto run = [this, address, user_id] {
    DownloadRequestServices services;
    services.fetch = [this](const std::string& url) {
      // The fetch keeps going only while the server runs and the list is not stopped. This is what
      // lets Stop's wait for running requests end.
      return common::HttpGetWithTimeout(url, common::kHttpServerTimeout,
                                        [this] { return IsRunning() && !stopped_.load(); });
    };
    services.report_failure = [this](const std::string& url) {
      if (!stopped_.load() && options_.report_failure) options_.report_failure(url);
    };
    services.report_already_here = [this](const std::vector<std::string>& names) {
      if (!stopped_.load() && options_.report_already_here) options_.report_already_here(names);
    };
    downloads::RequestDownload(address, user_id, &center_, services);
  };
  // A request refused by a full queue is reported at once with the address as given, unless the
  // list is already stopped.
  if (!requests_.Post(std::move(run)) && !stopped_.load() && options_.report_failure)
    options_.report_failure(address);
}

bool ShelfDownloadList::IsRunning() const { return options_.server_running(); }

std::string ShelfDownloadList::LocateBookFile(const std::string& book_id) {
  return bookfile::LocateBookFile(folders_, book_id);
}

bool ShelfDownloadList::RegisterBookFile(const std::string& path) {
  return bookfile::RegisterBookFile(folders_, path);
}

bool ShelfDownloadList::FinishDownload(const std::string& book_id,
                                       const std::vector<std::string>&) {
  FinishServices services;
  services.container_id = [this](const std::string& path) {
    return ShelfContainerId(path, folders_.program_directory);
  };
  services.register_book = [this](const std::string& path) { return RegisterBookFile(path); };
  return downloads::FinishDownload(folders_.book_folder, book_id, services);
}

void ShelfDownloadList::DownloadRefused(const std::string& book_id, const std::string& name,
                                        int status) {
  // When the refused book has no name, the user is told its id instead.
  if (options_.report_refused) options_.report_refused(name.empty() ? book_id : name, status);
}

}  // namespace downloads
