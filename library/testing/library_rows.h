// SPDX-License-Identifier: MIT
// Reads the library file of the current installation directly, so that tests
// can see exactly which rows were written.
#ifndef VELLUM_LIBRARY_TESTING_LIBRARY_ROWS_H_
#define VELLUM_LIBRARY_TESTING_LIBRARY_ROWS_H_

#include <string>
#include <vector>

namespace library::testing {

// Every row of `sql`'s result, values joined by "|" ("<null>" for NULL).
std::vector<std::string> LibraryRows(const std::string& sql);

}  // namespace library::testing

#endif  // VELLUM_LIBRARY_TESTING_LIBRARY_ROWS_H_
