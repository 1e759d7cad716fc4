// SPDX-License-Identifier: MIT
// Reads the library file of the current installation directly, so that tests
// can see exactly which rows an import wrote.
#ifndef VELLUM_BOOKFILE_TESTING_LIBRARY_ROWS_H_
#define VELLUM_BOOKFILE_TESTING_LIBRARY_ROWS_H_

#include <string>
#include <vector>

namespace bookfile::testing {

// Every row of `sql`'s result, values joined by "|" ("<null>" for NULL).
std::vector<std::string> LibraryRows(const std::string& sql);

}  // namespace bookfile::testing

#endif  // VELLUM_BOOKFILE_TESTING_LIBRARY_ROWS_H_
