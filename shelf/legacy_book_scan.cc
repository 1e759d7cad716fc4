// SPDX-License-Identifier: MIT
#include "shelf/legacy_book_scan.h"

#include "bookfile/legacy_library.h"

namespace shelf {

std::optional<std::string> LegacyBookScan::Scan() {
  bookfile::LegacyLibrary library;
  library.ScanLegacyLibrary();
  // When the scan finds no earlier library, the shelf gets std::nullopt rather than an empty
  // document text.
  if (!library.found()) return std::nullopt;
  return library.DocumentText();
}

}  // namespace shelf
