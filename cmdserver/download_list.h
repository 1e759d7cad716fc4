// SPDX-License-Identifier: MIT
// The download list as the command server sees it: an object created when
// the server starts, for its root folder, and stopped and destroyed when the
// server stops. The download center provides the implementation; the command
// handlers reach it through LocalCommandServer::download_list().
#ifndef VELLUM_CMDSERVER_DOWNLOAD_LIST_H_
#define VELLUM_CMDSERVER_DOWNLOAD_LIST_H_

#include <functional>
#include <memory>
#include <string>

namespace cmdserver {

class DownloadList {
 public:
  virtual ~DownloadList() = default;
  // Ends the list's background work and saves it; called once, before the
  // object is destroyed, on the thread that stops the server.
  virtual void Stop() = 0;
};

// Creates and loads the download list kept in `root_folder`.
using DownloadListFactory =
    std::function<std::unique_ptr<DownloadList>(const std::string& root_folder)>;

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_DOWNLOAD_LIST_H_
