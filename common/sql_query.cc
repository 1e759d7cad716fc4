// SPDX-License-Identifier: MIT
#include "common/sql_query.h"

#include <sqlite3.h>

#include <utility>

#include "common/sql_exception.h"
#include "common/sql_internal.h"

namespace common {

// The column count is read once here and then bounds every column check, so it stays fixed for the
// query's life.
SqlQuery::SqlQuery(sqlite3* db, sqlite3_stmt* statement, bool eof, bool owns_statement)
    : db_(db),
      statement_(statement),
      eof_(eof),
      columns_(sqlite3_column_count(statement)),
      owns_statement_(owns_statement) {}

SqlQuery::~SqlQuery() {
  try {
    finalize();
  } catch (const CppSQLite3Exception&) {
    // The error was the last step's, already reported to whoever stepped.
  }
}

// The source is left with no statement and eof set, so any later use of it fails in
// CheckStatement; db_ is copied, not cleared.
SqlQuery::SqlQuery(SqlQuery&& other) noexcept
    : db_(other.db_),
      statement_(std::exchange(other.statement_, nullptr)),
      eof_(std::exchange(other.eof_, true)),
      columns_(std::exchange(other.columns_, 0)),
      owns_statement_(std::exchange(other.owns_statement_, false)) {}

SqlQuery& SqlQuery::operator=(SqlQuery&& other) noexcept {
  if (this != &other) {
    try {
      // Errors from releasing the old statement are dropped because the operator is noexcept.
      finalize();
    } catch (const CppSQLite3Exception&) {
    }
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
    eof_ = std::exchange(other.eof_, true);
    columns_ = std::exchange(other.columns_, 0);
    owns_statement_ = std::exchange(other.owns_statement_, false);
  }
  return *this;
}

void SqlQuery::CheckStatement() const {
  if (!statement_) throw CppSQLite3Exception(kCppSqliteError, "Null Virtual Machine pointer");
}

void SqlQuery::CheckColumn(int column) const {
  CheckStatement();
  // eof_ is part of the check, so reading a column after nextRow reached the end, or from a query
  // that had no rows, throws instead of reading a finished statement.
  if (column < 0 || column >= columns_ || eof_)
    throw CppSQLite3Exception(kCppSqliteError, "Invalid field index requested");
}

bool SqlQuery::eof() const {
  CheckStatement();
  return eof_;
}

void SqlQuery::nextRow() {
  CheckStatement();
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_DONE) {
    eof_ = true;
  } else if (rc != SQLITE_ROW) {
    // The statement is detached first so that finalize() and the destructor later find none and do
    // not release or reset it a second time; the code from finalize or reset is the failed step's
    // error.
    sqlite3_stmt* statement = std::exchange(statement_, nullptr);
    eof_ = true;
    const int code = owns_statement_ ? sqlite3_finalize(statement) : sqlite3_reset(statement);
    throw CppSQLite3Exception(code, sqlite3_errmsg(db_));
  }
}

int SqlQuery::numFields() const {
  CheckStatement();
  return columns_;
}

const char* SqlQuery::fieldValue(int column) const {
  CheckColumn(column);
  return reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
}

bool SqlQuery::fieldIsNull(int column) const {
  CheckColumn(column);
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SqlQuery::getIntField(int column, int null_value) const {
  const char* value = fieldValue(column);
  // For example "42abc" gives 42, "abc" gives 0 and "99999999999" is clamped to INT_MAX.
  return value ? sql_internal::DecimalValue(value) : null_value;
}

int64_t SqlQuery::getInt64Field(int column, int64_t null_value) const {
  // SQLite converts a NULL to 0, so the type is checked first to return null_value instead.
  if (fieldIsNull(column)) return null_value;
  return sqlite3_column_int64(statement_, column);
}

const char* SqlQuery::getStringField(int column, const char* null_value) const {
  const char* value = fieldValue(column);
  return value ? value : null_value;
}

void SqlQuery::finalize() {
  if (!statement_) return;
  sqlite3_stmt* statement = std::exchange(statement_, nullptr);
  eof_ = true;
  const int rc = owns_statement_ ? sqlite3_finalize(statement) : sqlite3_reset(statement);
  if (owns_statement_ && rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

}  // namespace common
