// SPDX-License-Identifier: MIT
// What a reader's command line asks for (the text after the program, the
// arguments joined by blanks and trimmed):
//   "exit" (any case)     end at once
//   empty                 no book: start the shelf
//   uid*path              from the shelf: the user and the book
//   a path                a book file
//   "velonline://..."     an online book; a "token=" inside carries the
//                         user's token (everything after the first one)
// The line is split at every "*"; with two or more parts the first two are
// the user and the book, one part is the book. Pure; thread-safe.
#ifndef VELLUM_READER_READER_COMMAND_LINE_H_
#define VELLUM_READER_READER_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct ReaderCommandLine {
  enum class Form { kExit, kNoBook, kFromShelf, kBook };

  Form form = Form::kNoBook;
  std::string uid;           // kFromShelf
  std::string book_address;  // kFromShelf, kBook
  std::string token;         // kBook: from a "velonline://" address
};

ReaderCommandLine ParseReaderCommandLine(std::string_view line);

// The arguments after the program as one line.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace reader

#endif  // VELLUM_READER_READER_COMMAND_LINE_H_
