// SPDX-License-Identifier: MIT
// What the download center needs from the program that owns it (the shelf's
// command server): its running state, and the book files services that find,
// register and put finished containers in place. Called from the center's
// worker thread and from the threads that queue downloads, under the
// center's list lock; an implementation must not call back into the center.
#ifndef VELLUM_DOWNLOADS_DOWNLOAD_HOST_H_
#define VELLUM_DOWNLOADS_DOWNLOAD_HOST_H_

#include <string>
#include <vector>

namespace downloads {

class DownloadHost {
 public:
  virtual ~DownloadHost() = default;
  // New transfers start only while the command server runs.
  virtual bool IsRunning() const = 0;
  // The path of an existing container of the book, or "".
  // REQUIRES: IsUsableBookId(book_id).
  virtual std::string LocateBookFile(const std::string& book_id) = 0;
  // Adds the container at `path` to the library; false when it is unusable.
  virtual bool RegisterBookFile(const std::string& path) = 0;
  // Gives a finished download its final name and registers it (see
  // finish_download.h). False when the container is unusable; the partial
  // file is then left where it is.
  virtual bool FinishDownload(const std::string& book_id,
                              const std::vector<std::string>& users) = 0;
  // The store refused the book's container for good (HTTP `status`, 404
  // when it does not have it): the entry is now in error, and the user is
  // to be told why.
  virtual void DownloadRefused(const std::string& book_id, const std::string& name, int status) {
    (void)book_id, (void)name, (void)status;
  }
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_DOWNLOAD_HOST_H_
