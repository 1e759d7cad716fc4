// SPDX-License-Identifier: MIT
// SqlTable: a whole query result held in memory, as SQLite's get-table call
// returns it (column names first, then the rows, every value a text, NULL as
// a null pointer). Made by SqlDatabase::getTable.
//
// The table owns the result and releases it when destroyed or replaced; it
// does not need the connection afterwards. Move-only: moving hands the result
// over and leaves the source empty, and any use of an empty table throws
// CppSQLite3Exception(kCppSqliteError, "Null Results pointer"). Belongs to one
// thread.
#ifndef VELLUM_COMMON_SQL_TABLE_H_
#define VELLUM_COMMON_SQL_TABLE_H_

namespace common {

class SqlTable {
 public:
  SqlTable() = default;
  ~SqlTable();
  SqlTable(SqlTable&& other) noexcept;
  SqlTable& operator=(SqlTable&& other) noexcept;
  SqlTable(const SqlTable&) = delete;
  SqlTable& operator=(const SqlTable&) = delete;

  int numFields() const;
  int numRows() const;
  // Column name; throws "Invalid field index requested" outside 0..columns-1.
  const char* fieldName(int column) const;

  // Selects the current row (0 after construction); throws "Invalid row index
  // requested" outside 0..rows-1.
  void setRow(int row);

  // Values of the current row. Column indexes outside 0..columns-1 throw
  // "Invalid field index requested"; so does any read from a table without
  // rows.
  const char* fieldValue(int column) const;  // null for NULL
  bool fieldIsNull(int column) const;
  // Decimal value of the text (0 for a non-number), or `null_value` for NULL.
  int getIntField(int column, int null_value = 0) const;
  const char* getStringField(int column, const char* null_value = "") const;

 private:
  friend class SqlDatabase;
  SqlTable(char** results, int rows, int columns)
      : results_(results), rows_(rows), columns_(columns) {}
  void CheckResults() const;
  const char* Value(int column) const;
  void Release();

  char** results_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
  int current_row_ = 0;
};

}  // namespace common

#endif  // VELLUM_COMMON_SQL_TABLE_H_
