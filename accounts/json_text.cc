// SPDX-License-Identifier: MIT
#include "accounts/json_text.h"

#include <cstdio>

#include "common/codecs.h"

namespace accounts {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // `n` is the byte length of a valid UTF-8 sequence starting at `i`, or 0 for an invalid one.
    // An invalid byte produces one U+FFFD and skips only that byte, so the next byte is examined
    // again.
    size_t n = common::Utf8SequenceLength(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n == 1) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    } else {
      // Valid multibyte sequences are copied unchanged, not escaped.
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

}  // namespace accounts
