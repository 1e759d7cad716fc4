// SPDX-License-Identifier: MIT
// A download request from the store (a "vellums://" address or the
// "downloadFiles" command): fetch the store's answer for the user and hand
// its books to the download center. The shelf's command server runs it on a
// thread of its own and supplies the fetch (its time-limited GET, which ends
// when the server stops) and the report of a failed request (the shelf
// window's network-error message).
#ifndef VELLUM_DOWNLOADS_DOWNLOAD_REQUEST_H_
#define VELLUM_DOWNLOADS_DOWNLOAD_REQUEST_H_

#include <functional>
#include <string>
#include <vector>

#include "downloads/download_center.h"

namespace downloads {

struct DownloadRequestServices {
  // The body of a GET of `url`; "" on any failure.
  std::function<std::string(const std::string& url)> fetch;
  // Called with the fetched address when nothing could be added.
  std::function<void(const std::string& url)> report_failure;
  // Called with the names of the books the answer named that are already
  // here (asked for again, nothing to download); may be empty.
  std::function<void(const std::vector<std::string>& names)> report_already_here;
};

// Fetches `address` + "&uid=" + the user id (UTF-8, percent-encoded, so it
// cannot add parameters of its own).
// The answer's root attribute `uid` replaces the user id when present; only
// the text before a first "," counts. With a user, the answer goes to
// `center`; when that added nothing, or there is no user, the failure is
// reported. Blocks until done. REQUIRES: `center` outlives the call.
void RequestDownload(const std::string& address, const std::string& user_id,
                     DownloadCenter* center, const DownloadRequestServices& services);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_DOWNLOAD_REQUEST_H_
