// SPDX-License-Identifier: MIT
// The "vellums://" addresses a store page hands to the shelf on its command
// line: a sign-in ("vellums://dologon/host/path?query"), or books to download
// ("vellums://host/path?query") for the user named by "uid=...&". Addresses
// are only followed to the configured store hosts. Pure functions;
// thread-safe.
#ifndef VELLUM_SHELF_STORE_ADDRESS_H_
#define VELLUM_SHELF_STORE_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelf {

struct StoreAddressRequest {
  // "http://" and the text after "vellums://dologon/", when the line has one;
  // nothing else of the line counts then.
  std::optional<std::string> sign_in_address;
  // The text between "uid=" and the next "&" after it.
  std::string uid;
  // Every piece of the line (split at blanks, commas, tabs and line feeds)
  // that holds "vellums://", trimmed, unquoted, with "vellums:" made "http:".
  std::vector<std::string> download_addresses;
};

// Reads a lower-cased command line.
StoreAddressRequest ParseStoreAddressLine(std::string_view line);

// True when `address` is an http address on the host of `configured` (a
// store address from the profile file); host names compare without case.
bool IsOnHostOf(std::string_view address, std::string_view configured);

}  // namespace shelf

#endif  // VELLUM_SHELF_STORE_ADDRESS_H_
