// SPDX-License-Identifier: MIT
#include "bookfile/book_registrar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/testing/library_rows.h"
#include "bookfile/testing/sample_book.h"
#include "platform/process.h"
#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

using platform::testing::ScopedHome;
using library::testing::LibraryRows;
using testing::SampleBook;
using testing::WriteSampleBook;
using Rows = std::vector<std::string>;

// The import run in a process of its own, killed in the middle of a batch:
// what was committed must be whole books in a sound file, and importing
// again must bring back the rest.
TEST(BookRegistrarTest, AnImportKilledInTheMiddleOfABatchLeavesWholeBooks) {
  ScopedHome home;
  const std::string folder = home.path() + "Import";
  constexpr int kBooks = 12;
  for (int i = 0; i < kBooks; ++i) {
    std::string id = "B-" + std::to_string(100 + i);
    WriteSampleBook(folder + "/" + id + ".vellum", SampleBook(id));
  }
  // Batches of five: after seven books, the second batch is open with two.
  platform::ProcessOptions options;
  options.capture_output = true;
  options.pipe_input = true;
  auto runner = platform::Process::Start({VELLUM_IMPORT_RUNNER, folder, "5", "7"}, options);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->ReadLine(platform::ProcessStream::kOutput, 60000), "paused");
  ASSERT_TRUE(runner->Signal(platform::ProcessSignal::kKill));
  ASSERT_TRUE(runner->Wait(30000));

  // A whole book: its entry in its catalogue, its book row with the
  // location, and its record.
  const std::string kWholeBooks =
      "select count(*) from vellums e join vellum b on b.id = e.id join bookinfo i on i.id = "
      "e.id where e.type = 1 and e.parentid = 'c-novels' and b.location like 'Import/B-%';";
  EXPECT_EQ(LibraryRows("pragma integrity_check;"), Rows{"ok"});
  EXPECT_EQ(LibraryRows(kWholeBooks), Rows{"5"});
  EXPECT_EQ(LibraryRows("select (select count(*) from vellums where type = 1) || ' ' || "
                        "(select count(*) from vellum) || ' ' || (select count(*) from bookinfo);"),
            Rows{"5 5 5"})
      << "nothing of the unfinished batch";

  auto again = platform::Process::Start({VELLUM_IMPORT_RUNNER, folder, "5"}, options);
  ASSERT_NE(again, nullptr);
  again->CloseInput();
  EXPECT_EQ(again->ReadLine(platform::ProcessStream::kOutput, 60000), "done 0");
  ASSERT_TRUE(again->Wait(30000));
  EXPECT_EQ(LibraryRows(kWholeBooks), Rows{std::to_string(kBooks)});
  EXPECT_EQ(LibraryRows("select count(*) from vellums where type = 0;"), Rows{"2"});
}

}  // namespace
}  // namespace bookfile
