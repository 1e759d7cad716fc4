// SPDX-License-Identifier: MIT
// Small ASCII-only text helpers for names read from containers: ids, language
// codes and file names are compared the way the store writes them, folding
// only A-Z. Stateless, thread-safe.
#ifndef VELLUM_BOOKFILE_ASCII_TEXT_H_
#define VELLUM_BOOKFILE_ASCII_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bookfile {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);
// Without leading and trailing spaces, tabs, CR and LF.
std::string_view TrimBlanks(std::string_view text);

// The leading decimal integer of `text` (blanks and a sign allowed before the
// digits, anything after them ignored); 0 when there are no digits. Values
// beyond the 64-bit range stop at its ends.
int64_t LeadingDecimal(std::string_view text);

// A 32-bit header number such as DataFileChecksum or FileLength: the whole
// text is a decimal integer (a negative one keeps its two's-complement bits) or
// "0x" followed by up to eight hexadecimal digits. nullopt otherwise.
std::optional<uint32_t> ParseHeaderNumber(std::string_view text);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_ASCII_TEXT_H_
