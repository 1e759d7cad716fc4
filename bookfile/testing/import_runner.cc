// SPDX-License-Identifier: MIT
// A test helper that imports the containers below a folder into the library
// of VELLUM_HOME, in batches of a given size, so that a test can kill it in
// the middle of a batch:
//
//   import_runner FOLDER BATCH [PAUSE_AFTER]
//
// After PAUSE_AFTER books it prints "paused" and waits until its standard
// input ends (the test kills it there); at the end it prints "done" and the
// number of files that failed.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bookfile/book_file_search.h"
#include "bookfile/book_registrar.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: import_runner FOLDER BATCH [PAUSE_AFTER]\n");
    return 2;
  }
  const size_t batch = std::stoul(argv[2]);
  const size_t pause_after = argc > 3 ? std::stoul(argv[3]) : 0;
  std::vector<std::string> files;
  bookfile::FindBookFiles(argv[1], &files);

  bookfile::BookRegistrar registrar(bookfile::BookFolders::Current(),
                                    {batch, std::chrono::hours(1)});
  size_t failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!registrar.Register(files[i])) ++failed;
    if (i + 1 == pause_after) {
      std::printf("paused\n");
      std::fflush(stdout);
      std::string line;
      while (std::getline(std::cin, line)) {
      }
    }
  }
  failed += registrar.Finish().size();
  std::printf("done %zu\n", failed);
  return 0;
}
