// SPDX-License-Identifier: MIT
#include "downloads/download_item.h"

#include <algorithm>

namespace downloads {

// Keeps each user on an entry only once, and compares book ids with ASCII case folded, so
// "KillBook1" and "killbook1" are the same entry.
bool DownloadItem::AddUser(const std::string& user) {
  if (std::find(users.begin(), users.end(), user) != users.end()) return false;
  users.push_back(user);
  return true;
}

bool SameBookId(std::string_view a, std::string_view b) {
  // Lengths must match first; only A to Z are folded, and any other byte, UTF-8 included, must
  // match exactly.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace downloads
