// SPDX-License-Identifier: MIT
#include "library/like_function.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace library {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// Well-formed UTF-8 (RFC 3629: no overlong form, surrogate or value past
// U+10FFFF) without U+FFFE and U+FFFF, which SQLite reads as U+FFFD. On such
// texts SQLite's character decoding and a byte comparison agree; on others
// its decoder may merge or replace bytes.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < length || p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return false;
    p += length;
  }
  return true;
}

// What a pattern asks, worked out once per statement.
struct Pattern {
  bool contains = false;  // "%run%" with no wildcard in the run
  bool ascii = false;     // the run has ASCII characters only
  std::string run;        // folded
};

Pattern Analyse(std::string_view pattern) {
  Pattern result;
  if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%') return result;
  const std::string_view run = pattern.substr(1, pattern.size() - 2);
  if (run.find_first_of("%_") != std::string_view::npos || !IsValidUtf8(run)) return result;
  result.contains = true;
  result.ascii = IsAscii(run);
  result.run.reserve(run.size());
  for (const char c : run) result.run += FoldAscii(c);
  return result;
}

// True when `run` (folded) occurs in `text` with ASCII letters folded.
bool ContainsFolded(std::string_view text, std::string_view run) {
  if (run.empty()) return true;
  if (text.size() < run.size()) return false;
  const char first = run.front();
  const char first_upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  const size_t last_start = text.size() - run.size();
  for (size_t i = 0; i <= last_start; ++i) {
    if (text[i] != first && text[i] != first_upper) continue;
    size_t k = 1;
    while (k < run.size() && FoldAscii(text[i + k]) == run[k]) ++k;
    if (k == run.size()) return true;
  }
  return false;
}

void DeletePattern(void* pattern) { delete static_cast<Pattern*>(pattern); }

// like(pattern, text), as SQLite calls it for "text LIKE pattern".
void Like(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* pattern_text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
  if (!pattern_text || !text) return;  // NULL, as SQLite's own
  // The pattern is usually the same for every row: analysed once and kept
  // with the statement.
  auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
  if (!pattern) {
    pattern = new Pattern(Analyse(pattern_text));
    sqlite3_set_auxdata(context, 0, pattern, DeletePattern);
    pattern = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));  // may be gone already
    if (!pattern) {
      sqlite3_result_int(context, sqlite3_strlike(pattern_text, text, 0) == 0);
      return;
    }
  }
  // Up to the first NUL, as SQLite's own reads it.
  const std::string_view haystack(text);
  if (pattern->contains && (pattern->ascii || IsValidUtf8(haystack))) {
    sqlite3_result_int(context, ContainsFolded(haystack, pattern->run));
    return;
  }
  sqlite3_result_int(context, sqlite3_strlike(pattern_text, text, 0) == 0);
}

}  // namespace

void UseFastLike(common::SqlDatabase& db) {
  const int rc = sqlite3_create_function_v2(db.handle(), "like", 2,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Like,
                                            nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw common::CppSQLite3Exception(rc, sqlite3_errstr(rc));
}

}  // namespace library
