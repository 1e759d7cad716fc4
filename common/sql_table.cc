// SPDX-License-Identifier: MIT
#include "common/sql_table.h"

#include <sqlite3.h>

#include <utility>

#include "common/sql_exception.h"
#include "common/sql_internal.h"

namespace common {

// The result is released through sqlite3_free_table, the release call paired with SQLite's
// get-table call.
SqlTable::~SqlTable() { Release(); }

SqlTable::SqlTable(SqlTable&& other) noexcept
    : results_(std::exchange(other.results_, nullptr)),
      rows_(std::exchange(other.rows_, 0)),
      columns_(std::exchange(other.columns_, 0)),
      current_row_(std::exchange(other.current_row_, 0)) {}

SqlTable& SqlTable::operator=(SqlTable&& other) noexcept {
  if (this != &other) {
    Release();
    results_ = std::exchange(other.results_, nullptr);
    rows_ = std::exchange(other.rows_, 0);
    columns_ = std::exchange(other.columns_, 0);
    current_row_ = std::exchange(other.current_row_, 0);
  }
  return *this;
}

void SqlTable::Release() {
  if (results_) sqlite3_free_table(results_);
  // Nulling the pointer makes a repeated Release do nothing.
  results_ = nullptr;
}

void SqlTable::CheckResults() const {
  if (!results_) throw CppSQLite3Exception(kCppSqliteError, "Null Results pointer");
}

int SqlTable::numFields() const {
  CheckResults();
  return columns_;
}

int SqlTable::numRows() const {
  CheckResults();
  return rows_;
}

const char* SqlTable::fieldName(int column) const {
  CheckResults();
  if (column < 0 || column >= columns_)
    throw CppSQLite3Exception(kCppSqliteError, "Invalid field index requested");
  // The first columns_ entries of the result are the column names.
  return results_[column];
}

void SqlTable::setRow(int row) {
  CheckResults();
  if (row < 0 || row >= rows_)
    throw CppSQLite3Exception(kCppSqliteError, "Invalid row index requested");
  // Only the index is stored; values are located on each read by Value.
  current_row_ = row;
}

const char* SqlTable::Value(int column) const {
  CheckResults();
  // A table without rows has no current row to read from.
  if (column < 0 || column >= columns_ || rows_ == 0)
    throw CppSQLite3Exception(kCppSqliteError, "Invalid field index requested");
  // Row r's values begin after the names, at (r+1)*columns_; with 3 columns, row 1 and column 2
  // read entry (1+1)*3+2 = 8.
  return results_[(current_row_ + 1) * columns_ + column];
}

const char* SqlTable::fieldValue(int column) const { return Value(column); }

// A NULL value is stored as a null pointer, so this differs from a value that is empty text.
bool SqlTable::fieldIsNull(int column) const { return Value(column) == nullptr; }

int SqlTable::getIntField(int column, int null_value) const {
  const char* value = Value(column);
  // For example "7 apples" gives 7, and a NULL gives null_value.
  return value ? sql_internal::DecimalValue(value) : null_value;
}

const char* SqlTable::getStringField(int column, const char* null_value) const {
  const char* value = Value(column);
  return value ? value : null_value;
}

}  // namespace common
