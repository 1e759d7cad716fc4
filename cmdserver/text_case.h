// SPDX-License-Identifier: MIT
// ASCII letter-case helpers for protocol texts (parameter and header names,
// extensions, resource names). Bytes outside A-Z / a-z are left alone, so
// UTF-8 and GBK texts pass unchanged.
#ifndef VELLUM_CMDSERVER_TEXT_CASE_H_
#define VELLUM_CMDSERVER_TEXT_CASE_H_

#include <string>
#include <string_view>

namespace cmdserver {

inline char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  }
  return true;
}

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_TEXT_CASE_H_
