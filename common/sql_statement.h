// SPDX-License-Identifier: MIT
// SqlStatement: a statement prepared once and run many times with bound
// parameters ("?" or "?NNN" in the SQL, numbered from 1). Made by
// SqlDatabase::compileStatement. Values are bound, never pasted into the SQL,
// so no quoting is needed and none can go wrong.
//
// Bindings stay until reset() or the next bind of the same parameter, so a
// loop binds only what changes. Each execDML()/execQuery() starts the
// statement afresh.
//
// REQUIRES: the SqlDatabase that made it outlives it. Move-only: moving hands
// the statement over, and any use of the moved-from object throws
// CppSQLite3Exception(kCppSqliteError, "Null Virtual Machine pointer").
// Belongs to one thread.
#ifndef VELLUM_COMMON_SQL_STATEMENT_H_
#define VELLUM_COMMON_SQL_STATEMENT_H_

#include <cstdint>
#include <string_view>

#include "common/sql_query.h"

struct sqlite3;
struct sqlite3_stmt;

namespace common {

class SqlStatement {
 public:
  SqlStatement() = default;
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // A parameter index outside the statement's parameters throws
  // SQLITE_RANGE. The text is copied.
  void bind(int param, std::string_view text);
  void bind(int param, const char* text) { bind(param, std::string_view(text)); }
  void bind(int param, int value);
  void bind(int param, int64_t value);
  void bindNull(int param);

  // Runs the statement to its end; returns the number of rows it changed.
  // Failure throws the code with the connection's message.
  int execDML();
  // Starts the statement and steps to its first row.
  SqlQuery execQuery();

  // Clears every binding and makes the statement ready to run again.
  void reset();
  // Releases the statement.
  void finalize();

 private:
  friend class SqlDatabase;
  SqlStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  void CheckStatement() const;
  void CheckBind(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace common

#endif  // VELLUM_COMMON_SQL_STATEMENT_H_
