// SPDX-License-Identifier: MIT
// The one error type of the database wrapper. Every failure of SqlDatabase,
// SqlQuery, SqlStatement, SqlTable and SqlBuffer is thrown as a
// CppSQLite3Exception holding an SQLite result code (or kCppSqliteError for a
// fault the wrapper finds itself) and the message "<code name>[<code>]: <text>".
// Immutable once made; safe to copy between threads.
#ifndef VELLUM_COMMON_SQL_EXCEPTION_H_
#define VELLUM_COMMON_SQL_EXCEPTION_H_

#include <exception>
#include <string>

namespace common {

// The code of errors the wrapper raises on its own behalf.
inline constexpr int kCppSqliteError = 1000;

class CppSQLite3Exception : public std::exception {
 public:
  // `text` may be null (it then counts as empty).
  CppSQLite3Exception(int code, const char* text);

  int errorCode() const { return code_; }
  const char* errorMessage() const { return message_.c_str(); }
  const char* what() const noexcept override { return message_.c_str(); }

  // "SQLITE_OK" ... "SQLITE_DONE", "CPPSQLITE_ERROR", or "UNKNOWN_ERROR".
  static const char* errorCodeAsString(int code);

 private:
  int code_;
  std::string message_;
};

}  // namespace common

#endif  // VELLUM_COMMON_SQL_EXCEPTION_H_
