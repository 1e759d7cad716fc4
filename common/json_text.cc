// SPDX-License-Identifier: MIT
#include "common/json_text.h"

#include <cstdio>

#include "common/codecs.h"

namespace common {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A length of 0 is handled as one byte that starts no valid sequence: it becomes U+FFFD, and
    // the scan moves on by one byte.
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
      // Valid multi-byte sequences are copied unchanged, since a JSON string may hold UTF-8.
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

// A comma goes before every member but the first; the name is escaped and the value taken as it
// is. A repeated name is appended again, not replaced.
JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(name);
  members_ += ':';
  members_ += json;
  return *this;
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
  return Raw(name, JsonString(value));
}

JsonObject& JsonObject::Number(std::string_view name, int64_t value) {
  return Raw(name, std::to_string(value));
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
  return Raw(name, value ? "true" : "false");
}

}  // namespace common
