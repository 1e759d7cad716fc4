// SPDX-License-Identifier: MIT
#include "bookfile/import_progress_printer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace bookfile {
namespace {

TEST(ImportProgressPrinterTest, DrawsTheBarInPlaceAndEndsWithTheFailures) {
  std::ostringstream out;
  ImportProgressPrinter printer(out, platform::UserLanguage::kEnglish);
  printer.ImportStarted(2);
  printer.FileStarted(0, "/books/a-rather-long-folder-name/and-a-long-book-name.vellum");
  printer.Progress(1);
  printer.FileStarted(1, "/b.vellum");
  printer.Progress(2);
  printer.ImportFailed({"/books/x.vellum", "/b.vellum"});
  printer.ImportFinished();

  std::string text = out.str();
  // The bar is 30 wide, so 1 * 30 / 2 = 15 '#'. The long path keeps its last 37 characters behind
  // "...", which makes 40 shown.
  EXPECT_NE(text.find("\r[###############...............] 1/2 ...lder-name/and-a-long-book-name.vellum"),
            std::string::npos)
      << text;
  // The earlier line ended in a 40-character name, and "/b.vellum" is 9, so 31 blanks follow. The
  // 2/2 line is no shorter than the line before it, so it gets none.
  EXPECT_NE(text.find("\r[###############...............] 1/2 /b.vellum" + std::string(40 - 9, ' ') +
                      "\r[##############################] 2/2 /b.vellum\n"),
            std::string::npos)
      << "a shorter line covers the rest of the longer one: " << text;
  // Everything after the first newline is the message, with its CR LF line ends reduced to "\n".
  EXPECT_EQ(text.substr(text.find('\n')),
            "\nBecause of wrong file format, following file(s) can't import into Shelf: \n"
            "/books/x.vellum\n/b.vellum\n");
}

}  // namespace
}  // namespace bookfile
