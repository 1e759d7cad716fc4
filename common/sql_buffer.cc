// SPDX-License-Identifier: MIT
#include "common/sql_buffer.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstdlib>

#include "common/sql_exception.h"

namespace common {

namespace sql_detail {

void BadSqlPattern(const char*) {
  // Only constant evaluation can reach this with a bad pattern, and there the
  // call itself is the error; at run time it cannot happen.
  std::abort();
}

}  // namespace sql_detail

SqlBuffer& SqlBuffer::operator=(SqlBuffer&& other) noexcept {
  if (this != &other) {
    clear();
    text_ = other.text_;
    other.text_ = nullptr;
  }
  return *this;
}

void SqlBuffer::clear() {
  sqlite3_free(text_);
  text_ = nullptr;
}

char* SqlBuffer::Make(const char* pattern, ...) {
  va_list values;
  va_start(values, pattern);
  char* made = sqlite3_vmprintf(pattern, values);
  va_end(values);
  return made;
}

const char* SqlBuffer::Store(char* made) {
  clear();
  if (!made) throw CppSQLite3Exception(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
  text_ = made;
  return text_;
}

}  // namespace common
