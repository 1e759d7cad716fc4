// SPDX-License-Identifier: MIT
#include "bookfile/testing/library_rows.h"

#include "common/app_paths.h"
#include "common/sql_database.h"

namespace bookfile::testing {

// Opens velshelf.sdb under common::DataFolder() afresh on each call, so a test sees the file as it
// stands at that moment.
std::vector<std::string> LibraryRows(const std::string& sql) {
  common::SqlDatabase db;
  db.open(common::DataFolder() + "/velshelf.sdb");
  common::SqlTable table = db.getTable(sql.c_str());
  std::vector<std::string> rows;
  for (int r = 0; r < table.numRows(); ++r) {
    table.setRow(r);
    std::string row;
    for (int c = 0; c < table.numFields(); ++c) {
      // The separator goes before every field but the first, so a two-field row reads "a|b".
      if (c) row += "|";
      row += table.getStringField(c, "<null>");
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace bookfile::testing
