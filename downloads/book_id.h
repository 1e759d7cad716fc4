// SPDX-License-Identifier: MIT
// Book ids come from the store (its answers, the container headers, the
// download list on disk) and become file names in the BookFiles folder, so
// they are checked before any path is built from them.
#ifndef VELLUM_DOWNLOADS_BOOK_ID_H_
#define VELLUM_DOWNLOADS_BOOK_ID_H_

#include <string_view>

namespace downloads {

// True for 1 to 128 characters from letters, digits, "-", "_", ".", "{" and
// "}", not starting with "." (so no separator, no "..", no hidden file).
bool IsSafeBookId(std::string_view id);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_BOOK_ID_H_
