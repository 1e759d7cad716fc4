// SPDX-License-Identifier: MIT
// Conversions between 8-bit code pages, and the process's "system code page":
// the 8-bit encoding its texts and file names use. It is UTF-8 by default here;
// VELLUM_CODEPAGE=936 (or SetSystemCodePage) selects Simplified Chinese GBK.
#ifndef VELLUM_PLATFORM_CODE_PAGE_H_
#define VELLUM_PLATFORM_CODE_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageGbk = 936;

// Thread-safe.
unsigned SystemCodePage();
void SetSystemCodePage(unsigned code_page);

// Converts `text` from one code page to another through UTF-16. A character the
// target cannot represent becomes `replacement`. std::nullopt when the input is
// not valid in its code page or a code page is unknown.
std::optional<std::string> ConvertCodePage(std::string_view text, unsigned from, unsigned to,
                                           char replacement = '?');

}  // namespace platform

#endif  // VELLUM_PLATFORM_CODE_PAGE_H_
