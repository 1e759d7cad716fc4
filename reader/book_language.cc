// SPDX-License-Identifier: MIT
#include "reader/book_language.h"

namespace reader {

// The part before the first "." or "@" is split at the first "_". For example, "zh_TW.UTF-8" gives
// language "zh" and country "TW", so the result is "tw". A name with no "_" has an empty country,
// and so "zh", "en" and "ja" alone all fall through to "default".
std::string BookLanguageCode(std::string_view locale) {
  // "ll_CC.charset@modifier": language and country only.
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  // An empty name counts as the POSIX locale. So do "C" and "POSIX", with or without a charset
  // such as "C.UTF-8".
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  std::string_view language = name.substr(0, name.find('_'));
  std::string_view country =
      name.find('_') == std::string_view::npos ? std::string_view() : name.substr(name.find('_') + 1);
  if (language == "zh") {
    if (country == "CN") return "cn";
    if (country == "TW" || country == "HK" || country == "SG" || country == "MO") return "tw";
  } else if (language == "en") {
    for (std::string_view c : {"US", "GB", "AU", "CA", "NZ", "IE", "ZA", "JM", "BZ", "TT"}) {
      if (country == c) return "en";
    }
  } else if (language == "ja" && country == "JP") {
    return "ja";
  }
  return "default";
}

}  // namespace reader
