// SPDX-License-Identifier: MIT
#include "common/sql_database.h"

#include <sqlite3.h>

#include <utility>

namespace common {

namespace {

// Raises `code` with a message SQLite allocated for this call, releasing it.
[[noreturn]] void RaiseAndFree(int code, char* message) {
  // The exception is built from the message before sqlite3_free releases it, and it is thrown only
  // afterwards.
  CppSQLite3Exception error(code, message);
  sqlite3_free(message);
  throw error;
}

}  // namespace

SqlDatabase::SqlDatabase(SqlDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqlDatabase& SqlDatabase::operator=(SqlDatabase&& other) noexcept {
  if (this != &other) {
    // The current connection is closed before the other's handle is taken; the other is left null,
    // so its destructor's close() does nothing.
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

void SqlDatabase::open(const std::string& file) {
  close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(file.c_str(), &db);
  // Even on failure sqlite3_open may hand back a handle. Its message is read before sqlite3_close
  // releases it, and sqlite3_errstr is used when no handle came back. db_ is still null from
  // close(), so isOpen() reports false.
  if (rc != SQLITE_OK) {
    CppSQLite3Exception error(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    throw error;
  }
  db_ = db;
  // The busy time-out is set only after a successful open, and it applies to this connection
  // alone.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void SqlDatabase::close() {
  // close_v2 defers the close until a statement still alive is finalized,
  // so a query that outlives its connection does not leave a dangling handle.
  if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

void SqlDatabase::CheckDatabase() const {
  if (!db_) throw CppSQLite3Exception(kCppSqliteError, "Database not open");
}

int SqlDatabase::execDML(const char* sql) {
  CheckDatabase();
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  // Statements that ran before the failing one keep their effects, because sqlite3_exec runs them
  // in order and stops at the first error.
  if (rc != SQLITE_OK) RaiseAndFree(rc, message);
  return sqlite3_changes(db_);
}

sqlite3_stmt* SqlDatabase::Compile(const char* sql) {
  CheckDatabase();
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  // Prepare failures carry the code with an empty message, as SqlDatabaseTest's checks expect.
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "");
  // A successful prepare with no statement happens for empty or comment-only SQL, so
  // execScalar("-- x") fails here.
  if (!statement) throw CppSQLite3Exception(kCppSqliteError, "Null Virtual Machine pointer");
  return statement;
}

SqlQuery SqlDatabase::execQuery(const char* sql) {
  sqlite3_stmt* statement = Compile(sql);
  const int rc = sqlite3_step(statement);
  // The first step is taken here: SQLITE_DONE yields a query already at eof, SQLITE_ROW one
  // positioned on the first row; the first flag is the only argument that differs between the two.
  if (rc == SQLITE_DONE) return SqlQuery(db_, statement, true, true);
  if (rc == SQLITE_ROW) return SqlQuery(db_, statement, false, true);
  // Any other step result finalizes the statement, and finalize returns that step's error code
  // (for example 19 for a UNIQUE violation) with the connection's message.
  const int code = sqlite3_finalize(statement);
  throw CppSQLite3Exception(code, sqlite3_errmsg(db_));
}

int SqlDatabase::execScalar(const char* sql) {
  SqlQuery query = execQuery(sql);
  if (query.eof() || query.numFields() < 1)
    throw CppSQLite3Exception(kCppSqliteError, "Invalid scalar query");
  // The value is copied out before finalize() so the statement is released before returning.
  const int value = query.getIntField(0);
  query.finalize();
  return value;
}

SqlTable SqlDatabase::getTable(const char* sql) {
  CheckDatabase();
  char** results = nullptr;
  int rows = 0;
  int columns = 0;
  char* message = nullptr;
  const int rc = sqlite3_get_table(db_, sql, &results, &rows, &columns, &message);
  if (rc != SQLITE_OK) {
    // The result table is released on failure too.
    sqlite3_free_table(results);
    RaiseAndFree(rc, message);
  }
  return SqlTable(results, rows, columns);
}

SqlStatement SqlDatabase::compileStatement(const char* sql) {
  return SqlStatement(db_, Compile(sql));
}

std::string SqlDatabase::fileChangeStamp() {
  CheckDatabase();
  sqlite3_file* file = nullptr;
  // The VFS file handle is needed to read the on-disk header directly; without it, or without
  // methods, there is nothing to read and "" is returned.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods) {
    return {};
  }
  unsigned char header[40];
  // The first 40 bytes are read straight from the file, bypassing the page cache, so they reflect
  // commits made by other connections; a failed read, such as on a file with no header yet, gives
  // "".
  if (file->pMethods->xRead(file, header, sizeof(header), 0) != SQLITE_OK) return {};
  // Bytes 18 and 19 are the write and read format versions: 2 means WAL.
  if (header[18] != 1 || header[19] != 1) return {};
  // The 16 bytes at offsets 24 to 39 are returned unchanged as a binary string, for comparison
  // only.
  return std::string(reinterpret_cast<const char*>(header + 24), 16);
}

}  // namespace common
