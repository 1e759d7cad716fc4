// SPDX-License-Identifier: MIT
// How the updater reads the numbers of an update list and compares versions:
// one integer, major * 1000000 + minor * 10000 + third * 100 + fourth, from a
// file's version information or from a dotted text. Parts of 100 or more
// carry into the next place; nothing checks their range. Thread-safe.
#ifndef VELLUM_UPDATER_UPDATE_NUMBERS_H_
#define VELLUM_UPDATER_UPDATE_NUMBERS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

// A decimal integer read from the start of `text`: leading blanks and one
// sign allowed, reading stops at the first non-digit, no digits give 0.
int64_t LeadingDecimal(std::string_view text);

// -1 when `text` has no "."; otherwise the parts before the first, second and
// third "." and the rest ("10.2" is 10020000, "1.2.3.4.5" reads 4 from "4.5").
int64_t VersionTextNumber(std::string_view text);

// The version information of the file at `path` as one number; -1 when the
// path is not an existing file or carries no version information.
int64_t FileVersionNumber(const std::string& path);

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_NUMBERS_H_
