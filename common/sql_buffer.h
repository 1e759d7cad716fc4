// SPDX-License-Identifier: MIT
// SqlBuffer: one text made by SQLite's formatter, used to put values into SQL.
//
// Patterns are string literals checked at compile time: the only conversions
// allowed are %q and %Q (a text, single quotes doubled; %Q also adds the
// quotes and writes NULL for a null pointer), %w (an identifier, double quotes
// doubled), %d (an int), %lld (a 64-bit integer) and %%. Each conversion must
// match the type of its argument. There is deliberately no %s: a value is
// never pasted into SQL unquoted. Texts are passed as const char* or
// std::string.
//
// A buffer owns its text; formatting again or clear() releases the previous
// one. Move-only; belongs to one thread.
#ifndef VELLUM_COMMON_SQL_BUFFER_H_
#define VELLUM_COMMON_SQL_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace common {

namespace sql_detail {

enum class ArgKind { kText, kInt, kInt64 };

template <typename T>
consteval ArgKind KindOf() {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, const char*> ||
                std::is_same_v<D, char*>) {
    return ArgKind::kText;
  } else if constexpr (std::is_same_v<D, int>) {
    return ArgKind::kInt;
  } else {
    static_assert(std::is_same_v<D, long long> || std::is_same_v<D, int64_t>,
                  "SqlBuffer takes texts, int and 64-bit integers only");
    return ArgKind::kInt64;
  }
}

// Reached only in constant evaluation, where calling it makes the pattern
// ill-formed and stops the build at the offending call.
void BadSqlPattern(const char* why);

inline const char* Pass(const std::string& s) { return s.c_str(); }
inline const char* Pass(const char* s) { return s; }
inline int Pass(int v) { return v; }
inline long long Pass(long long v) { return v; }
inline long long Pass(long v) { return v; }

}  // namespace sql_detail

template <typename... Args>
class SqlPattern {
 public:
  template <size_t N>
  consteval SqlPattern(const char (&text)[N]) : text_(text) {  // NOLINT: implicit on purpose
    constexpr sql_detail::ArgKind kinds[] = {sql_detail::KindOf<Args>()..., sql_detail::ArgKind::kInt};
    size_t arg = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
      if (text[i] != '%') continue;
      const char c = text[++i];
      sql_detail::ArgKind want = sql_detail::ArgKind::kText;
      if (c == '%') continue;
      if (c == 'q' || c == 'Q' || c == 'w') {
        want = sql_detail::ArgKind::kText;
      } else if (c == 'd') {
        want = sql_detail::ArgKind::kInt;
      } else if (c == 'l' && text[i + 1] == 'l' && text[i + 2] == 'd') {
        want = sql_detail::ArgKind::kInt64;
        i += 2;
      } else {
        sql_detail::BadSqlPattern("only %q, %Q, %w, %d, %lld and %% are allowed");
      }
      if (arg >= sizeof...(Args)) sql_detail::BadSqlPattern("more conversions than values");
      if (kinds[arg++] != want) sql_detail::BadSqlPattern("conversion does not match the value's type");
    }
    if (arg != sizeof...(Args)) sql_detail::BadSqlPattern("more values than conversions");
  }
  const char* text() const { return text_; }

 private:
  const char* text_;
};

class SqlBuffer {
 public:
  SqlBuffer() = default;
  ~SqlBuffer() { clear(); }
  SqlBuffer(SqlBuffer&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  SqlBuffer& operator=(SqlBuffer&& other) noexcept;
  SqlBuffer(const SqlBuffer&) = delete;
  SqlBuffer& operator=(const SqlBuffer&) = delete;

  // Makes the text and returns it; valid until the next format() or clear().
  // Throws CppSQLite3Exception (SQLITE_NOMEM) when SQLite cannot allocate it.
  template <typename... Args>
  const char* format(SqlPattern<std::type_identity_t<Args>...> pattern, const Args&... args) {
    return Store(Make(pattern.text(), sql_detail::Pass(args)...));
  }

  // Releases the text.
  void clear();

  // The current text ("" when there is none).
  const char* text() const { return text_ ? text_ : ""; }
  operator const char*() const { return text(); }

 private:
  // Calls SQLite's formatter; null when it runs out of memory.
  static char* Make(const char* pattern, ...);
  const char* Store(char* made);

  char* text_ = nullptr;
};

}  // namespace common

#endif  // VELLUM_COMMON_SQL_BUFFER_H_
