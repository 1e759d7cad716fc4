// SPDX-License-Identifier: MIT
// SqlQuery: a prepared statement stepped row by row. Made by
// SqlDatabase::execQuery (the query owns its statement and finalizes it) or by
// SqlStatement::execQuery (the statement stays with the SqlStatement, and the
// query resets it when done so that it can run again).
//
// REQUIRES: the SqlDatabase that made it outlives it; a query made by an
// SqlStatement is used and destroyed before the statement runs again or is
// destroyed.
//
// Move-only: moving hands the statement over, and any use of the moved-from
// query throws CppSQLite3Exception(kCppSqliteError, "Null Virtual Machine
// pointer"). Belongs to one thread.
#ifndef VELLUM_COMMON_SQL_QUERY_H_
#define VELLUM_COMMON_SQL_QUERY_H_

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace common {

class SqlQuery {
 public:
  SqlQuery() = default;
  // Finalizes (or resets) the statement; errors are swallowed here.
  ~SqlQuery();
  SqlQuery(SqlQuery&& other) noexcept;
  SqlQuery& operator=(SqlQuery&& other) noexcept;
  SqlQuery(const SqlQuery&) = delete;
  SqlQuery& operator=(const SqlQuery&) = delete;

  // True once the rows are used up (or there were none).
  bool eof() const;
  // Steps to the next row; at the end eof() becomes true. A failing step
  // releases the statement and throws the code with the connection's message.
  void nextRow();

  int numFields() const;
  // Values of the current row; column indexes outside 0..columns-1 throw
  // "Invalid field index requested".
  const char* fieldValue(int column) const;  // null for NULL
  bool fieldIsNull(int column) const;
  // Decimal value of the text (0 for a non-number), or `null_value` for NULL.
  int getIntField(int column, int null_value = 0) const;
  int64_t getInt64Field(int column, int64_t null_value = 0) const;
  const char* getStringField(int column, const char* null_value = "") const;

  // Releases the statement (or resets a borrowed one); a non-zero result
  // throws that code with the connection's message.
  void finalize();

 private:
  friend class SqlDatabase;
  friend class SqlStatement;
  SqlQuery(sqlite3* db, sqlite3_stmt* statement, bool eof, bool owns_statement);
  void CheckStatement() const;
  void CheckColumn(int column) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool eof_ = true;
  int columns_ = 0;
  bool owns_statement_ = false;
};

}  // namespace common

#endif  // VELLUM_COMMON_SQL_QUERY_H_
