// SPDX-License-Identifier: MIT
#include "downloads/book_id.h"

#include <algorithm>

namespace downloads {

// Rejects an empty id, one over 128 characters and one with a leading dot first. Then every
// character must be an ASCII letter, a digit, or one of the five listed signs.
bool IsSafeBookId(std::string_view id) {
  if (id.empty() || id.size() > 128 || id[0] == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == '{' || c == '}';
  });
}

}  // namespace downloads
