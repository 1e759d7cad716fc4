// SPDX-License-Identifier: MIT
// The shelf's scan for an earlier reader program's books (bookfile's
// LegacyLibrary): the program found through its file association, and the
// book list for the shelf movie. Main thread only.
#ifndef VELLUM_SHELF_LEGACY_BOOK_SCAN_H_
#define VELLUM_SHELF_LEGACY_BOOK_SCAN_H_

#include "shelf/shelf_services.h"

namespace shelf {

class LegacyBookScan : public LegacyLibraryScan {
 public:
  // The book list without XML declaration, or std::nullopt when the earlier
  // program is not installed or holds no book.
  std::optional<std::string> Scan() override;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_LEGACY_BOOK_SCAN_H_
