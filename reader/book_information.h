// SPDX-License-Identifier: MIT
// Reads the book service's open answer at start-up: the error code and the
// message it calls for, and for an opened book the document the reader's
// movie starts from (who reads, the book's title, author, publisher and
// date, the program's version) with the page size and the first content.
//
// The document carries no password and no token: the movie needs neither to
// show the book and who reads it, and what the movie holds can be read by
// its pages. Values are XML-escaped. Pure; thread-safe.
#ifndef VELLUM_READER_BOOK_INFORMATION_H_
#define VELLUM_READER_BOOK_INFORMATION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/user_language.h"

namespace reader {

// What the information document needs besides the answer.
struct ReaderContext {
  std::string language_code;  // picks the book's title (book_language.h)
  std::string version_text;   // "Version: 10.0.0.1"
  std::string uid;            // system code page
  bool first_run = false;
  platform::UserLanguage ui_language = platform::UserLanguage::kEnglish;
};

struct BookInformation {
  // false: start-up fails; message_id then names the message to show (0
  // for none).
  bool ok = false;
  int error_code = 0;
  int message_id = 0;

  std::string book_id;
  int64_t modify_time = 0;
  int cx = 0, cy = 0;         // page size, from the last bookinfo
  std::string title, author, issuer;  // system code page
  std::string first_content;  // the contents document's first content name
  std::string document;       // for the reader's movie
};

BookInformation InterpretOpenAnswer(std::string_view answer, const ReaderContext& context);

}  // namespace reader

#endif  // VELLUM_READER_BOOK_INFORMATION_H_
