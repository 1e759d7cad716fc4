// SPDX-License-Identifier: MIT
// Shared pieces of the text index tests: searches held to the earlier
// statements (which read every record), builds run step by step, and what
// the index file holds, read directly.
#ifndef VELLUM_LIBRARY_TESTING_TEXT_INDEX_FIXTURE_H_
#define VELLUM_LIBRARY_TESTING_TEXT_INDEX_FIXTURE_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/sql_database.h"
#include "library/testing/library_fixture.h"

namespace library::testing {

class TextIndexTest : public LibraryTest {
 protected:
  void Register(const std::string& id,
                const std::vector<std::pair<std::string, std::string>>& records);
  // Every page of the search, page size 2, in both languages, against the
  // earlier statements (whose order, left to the plan, is made the one
  // searches give).
  void ExpectSameAsScan(const std::string& condition, const std::string& order);

  // A connection opened as every operation opens the library, index attached.
  common::SqlDatabase OpenLibrary();
  bool Usable();
  // Runs build steps of `batch` records until the build ends; the number of
  // steps that did something.
  int BuildIndex(size_t batch = 1000);
  int Indexed();
  // The index holds exactly what a build from nothing would: one row per
  // record with its texts, each under the key that names it, and FTS5's own
  // check passes.
  void ExpectIndexEqualsRecords();
};

}  // namespace library::testing

#endif  // VELLUM_LIBRARY_TESTING_TEXT_INDEX_FIXTURE_H_
