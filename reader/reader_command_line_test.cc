// SPDX-License-Identifier: MIT
#include "reader/reader_command_line.h"

#include <gtest/gtest.h>

namespace reader {
namespace {

using Form = ReaderCommandLine::Form;

TEST(ReaderCommandLineTest, RecognisesEveryForm) {
  struct Case {
    const char* line;
    Form form;
    const char* uid;
    const char* book;
    const char* token;
  } cases[] = {
      {"EXIT", Form::kExit, "", "", ""},
      {"  exit \r\n", Form::kExit, "", "", ""},
      {"", Form::kNoBook, "", "", ""},
      {" \t", Form::kNoBook, "", "", ""},
      {"READER*/books/a b.vellum", Form::kFromShelf, "READER", "/books/a b.vellum", ""},
      {"u*/p*extra", Form::kFromShelf, "u", "/p", ""},
      {"u*", Form::kFromShelf, "u", "", ""},
      {"/books/exit.vellum", Form::kBook, "", "/books/exit.vellum", ""},
      {"velonline://store/book?id=7", Form::kBook, "", "velonline://store/book?id=7", ""},
      {"velonline://store/book?id=7&token=abc&lang=cn", Form::kBook, "",
       "velonline://store/book?id=7&token=abc&lang=cn", "abc&lang=cn"},
      {"velonline://s/b?token=1&token=2", Form::kBook, "", "velonline://s/b?token=1&token=2",
       "1&token=2"},
      // Only an online address carries a token.
      {"/books/token=x.vellum", Form::kBook, "", "/books/token=x.vellum", ""},
  };
  for (const Case& c : cases) {
    ReaderCommandLine line = ParseReaderCommandLine(c.line);
    EXPECT_EQ(line.form, c.form) << c.line;
    EXPECT_EQ(line.uid, c.uid) << c.line;
    EXPECT_EQ(line.book_address, c.book) << c.line;
    EXPECT_EQ(line.token, c.token) << c.line;
  }
}

}  // namespace
}  // namespace reader
