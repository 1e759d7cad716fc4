// SPDX-License-Identifier: MIT
#include "library/testing/library_rows.h"

#include "common/sql_database.h"
#include "library/library_database.h"

namespace library::testing {

// Opens a connection of its own on each call. Fields are read by index after setRow, so a
// two-column row whose second value is NULL comes out as "x|<null>".
std::vector<std::string> LibraryRows(const std::string& sql) {
  common::SqlDatabase db;
  db.open(LibraryDatabase::FilePath());
  common::SqlTable table = db.getTable(sql.c_str());
  std::vector<std::string> rows;
  for (int r = 0; r < table.numRows(); ++r) {
    table.setRow(r);
    std::string row;
    for (int c = 0; c < table.numFields(); ++c) {
      if (c) row += "|";
      row += table.getStringField(c, "<null>");
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace library::testing
