// SPDX-License-Identifier: MIT
// SqlDatabase: one SQLite connection, the entry point of the database wrapper.
// Every failure throws CppSQLite3Exception (see sql_exception.h); every
// operation but open() and close() on a closed connection throws
// kCppSqliteError "Database not open".
//
// Values reach SQL only through SqlBuffer's %q/%Q quoting or through an
// SqlStatement's bound parameters.
//
// Writers of other connections are waited for up to kBusyTimeoutMs before an
// operation fails with SQLITE_BUSY. The wrapper adds no locking: a connection
// belongs to one thread at a time. Queries, statements and tables it hands out
// must not outlive it (tables excepted: they keep their own copy).
// Move-only.
#ifndef VELLUM_COMMON_SQL_DATABASE_H_
#define VELLUM_COMMON_SQL_DATABASE_H_

#include <string>

#include "common/sql_exception.h"
#include "common/sql_query.h"
#include "common/sql_statement.h"
#include "common/sql_table.h"

struct sqlite3;

namespace common {

class SqlDatabase {
 public:
  static constexpr int kBusyTimeoutMs = 60000;

  SqlDatabase() = default;
  ~SqlDatabase() { close(); }
  SqlDatabase(SqlDatabase&& other) noexcept;
  SqlDatabase& operator=(SqlDatabase&& other) noexcept;
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  // Opens the file named in UTF-8, creating it when missing, and sets the busy
  // time-out. An open connection is closed first.
  void open(const std::string& file);
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // Runs one or more statements separated by ";" in order; returns the number
  // of rows changed by the last one.
  int execDML(const char* sql);
  // Prepares one statement and steps to its first row.
  SqlQuery execQuery(const char* sql);
  // The first column of the first row as a decimal integer (0 for a
  // non-number); "Invalid scalar query" when there is no row or column.
  int execScalar(const char* sql);
  // The whole result, held in memory.
  SqlTable getTable(const char* sql);
  // Prepares one statement for repeated runs with bound parameters.
  SqlStatement compileStatement(const char* sql);

  // The header bytes that every committed write of any connection, in this
  // process or another, changes in rollback-journal mode (the file change
  // counter and the page counts, offsets 24 to 39): the same bytes SQLite
  // compares to know whether its own page cache still holds. Empty when the
  // file is in WAL mode (which does not maintain them) or has no header yet.
  // REQUIRES: a read transaction is open, so that the stamp belongs to the
  // data this connection reads.
  std::string fileChangeStamp();

  // The SQLite connection itself, for what this wrapper does not cover (such
  // as registering a function); null when closed. Owned by this object.
  sqlite3* handle() { return db_; }

 private:
  void CheckDatabase() const;
  struct sqlite3_stmt* Compile(const char* sql);

  sqlite3* db_ = nullptr;
};

}  // namespace common

#endif  // VELLUM_COMMON_SQL_DATABASE_H_
