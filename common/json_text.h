// SPDX-License-Identifier: MIT
// Building the small JSON texts the programs' pages read. Thread-safe.
#ifndef VELLUM_COMMON_JSON_TEXT_H_
#define VELLUM_COMMON_JSON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// `text` (UTF-8) as a JSON string literal, quotes included. Control
// characters, quotes, backslashes and "<", ">", "&" (so the text is also safe
// inside an HTML script) are escaped; a byte that is not valid UTF-8 becomes
// U+FFFD.
std::string JsonString(std::string_view text);

// The members of one JSON object, built in order: `Text` escapes as
// JsonString does, `Raw` takes a JSON value as it stands (an array, an
// object). Members() is the text between the braces, Object() the whole.
class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view value);
  JsonObject& Number(std::string_view name, int64_t value);
  JsonObject& Bool(std::string_view name, bool value);
  JsonObject& Raw(std::string_view name, std::string_view json);

  const std::string& Members() const { return members_; }
  std::string Object() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

}  // namespace common

#endif  // VELLUM_COMMON_JSON_TEXT_H_
