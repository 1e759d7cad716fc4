// SPDX-License-Identifier: MIT
// Building the small JSON texts the sign-in page reads. Thread-safe.
#ifndef VELLUM_ACCOUNTS_JSON_TEXT_H_
#define VELLUM_ACCOUNTS_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace accounts {

// `text` (UTF-8) as a JSON string literal, quotes included. Control
// characters, quotes, backslashes and "<", ">", "&" (so the text is also safe
// inside an HTML script) are escaped; a byte that is not valid UTF-8 becomes
// U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_JSON_TEXT_H_
