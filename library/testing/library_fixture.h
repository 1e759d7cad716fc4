// SPDX-License-Identifier: MIT
// Shared pieces of the library tests: a throw-away installation whose
// velshelf.sdb the test can also read and write directly, and container
// headers to register.
#ifndef VELLUM_LIBRARY_TESTING_LIBRARY_FIXTURE_H_
#define VELLUM_LIBRARY_TESTING_LIBRARY_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scoped_home.h"

namespace library::testing {

class LibraryTest : public ::testing::Test {
 protected:
  // Creates the library file with its tables, as the first operation would.
  void CreateLibrary();
  // Runs statements on the library file through a connection of the test's own.
  void Exec(const std::string& sql);
  int Count(const std::string& sql);
  // Every row of the result, each value as text ("<null>" for NULL), fields
  // joined by "|".
  std::vector<std::string> Rows(const std::string& sql);

  platform::testing::ScopedHome home_;
};

// A container header: archive `id` with DefaultCategoryID `category` (left
// out when empty) and one bookinfo per (language, title), whose other fields
// are derived from the title.
std::string BookHeader(const std::string& id, const std::string& category,
                       const std::vector<std::pair<std::string, std::string>>& records);

}  // namespace library::testing

#endif  // VELLUM_LIBRARY_TESTING_LIBRARY_FIXTURE_H_
