// SPDX-License-Identifier: MIT
// The search language of the shelf's search page, compiled to SQL. The texts
// come from a web page, so nothing of them reaches SQL as written: every
// column is checked against the bookinfo and vellums columns and written in
// its own spelling, every literal is quoted again by SQLite's formatter, and
// only the operators of the grammar (see library.h, SearchBooks) pass.
// Stateless and thread-safe.
#ifndef VELLUM_LIBRARY_SEARCH_CONDITION_H_
#define VELLUM_LIBRARY_SEARCH_CONDITION_H_

#include <optional>
#include <string>
#include <string_view>

namespace library {

// The columns a condition names, by what they describe.
struct ConditionColumns {
  bool records = false;  // a bookinfo column
  bool owner = false;    // vellums.uid
  bool entries = false;  // any other vellums column
};

// The SQL of a condition; nullopt when the text is not in the language, is
// longer than kMaxSearchText bytes, or nests deeper than kMaxSearchNesting.
// `columns`, when given, tells which columns are named. `candidates`, when
// given, receives a select of keys ("key") of the text index (text_index.h)
// that holds the key of every record meeting the condition, or "" when the
// index cannot narrow the search (no LIKE or equality of three characters or
// more in a row, or a NOT or OR that reaches beyond them).
std::optional<std::string> CompileSearchCondition(std::string_view text,
                                                  ConditionColumns* columns = nullptr,
                                                  std::string* candidates = nullptr);
// The SQL of an order list ("col ASC, col2 DESC"); nullopt when invalid.
std::optional<std::string> CompileSearchOrder(std::string_view text);
// True when `name` is a column a condition may name on its own ("title",
// "bookinfo.id"); "id" alone is ambiguous and is not.
bool IsSearchColumn(std::string_view name);

inline constexpr size_t kMaxSearchText = 4096;
inline constexpr int kMaxSearchNesting = 32;

}  // namespace library

#endif  // VELLUM_LIBRARY_SEARCH_CONDITION_H_
