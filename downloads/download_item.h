// SPDX-License-Identifier: MIT
// One entry of the download list: a book the store named, for which users,
// how far it has got, and its running transfer if any. Owned by the
// DownloadCenter list that holds it and guarded by the center's list lock.
#ifndef VELLUM_DOWNLOADS_DOWNLOAD_ITEM_H_
#define VELLUM_DOWNLOADS_DOWNLOAD_ITEM_H_

#include <string>
#include <string_view>
#include <vector>

namespace downloads {

class BookTransfer;

struct DownloadItem {
  // Texts are UTF-8 as the store sent them.
  std::string book_id;  // identifies the entry; compared without regard to case
  std::string address;  // the container's http address
  std::string name;
  std::string publish_date;  // shown only
  std::string file_size;     // shown only; the transfer learns the real length
  float position = 0;        // fraction received, 0 to 1
  bool paused = false;
  bool error = false;  // the finished container was unusable too often
  int finish_failures = 0;
  std::vector<std::string> users;  // each once, in order of request
  BookTransfer* transfer = nullptr;  // the running transfer; owned by the center

  // Appends `user` unless it is there already; true when it was added.
  bool AddUser(const std::string& user);
};

// Book ids are compared without regard to (ASCII) case.
bool SameBookId(std::string_view a, std::string_view b);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_DOWNLOAD_ITEM_H_
