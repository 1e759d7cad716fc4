// SPDX-License-Identifier: MIT
#include "reader/reader_command_line.h"

#include "bookfile/ascii_text.h"
#include "reader/reader_service.h"

namespace reader {
namespace {

constexpr std::string_view kTokenParameter = "token=";

// Empty text gives no parts. Otherwise n stars give n + 1 parts, with empty parts kept: "u*" gives
// {"u", ""}. The last substr works because its length, npos minus start, is clamped to the rest of
// the text.
std::vector<std::string_view> SplitAtStars(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (size_t start = 0;;) {
    size_t star = text.find('*', start);
    parts.push_back(text.substr(start, star - start));
    if (star == std::string_view::npos) return parts;
    start = star + 1;
  }
}

}  // namespace

// The "exit" check comes before splitting, so it applies only when the whole trimmed line is
// "exit". For an online address, the token is everything after the first "token=".
ReaderCommandLine ParseReaderCommandLine(std::string_view line) {
  ReaderCommandLine parsed;
  std::string_view text = bookfile::TrimBlanks(line);
  if (bookfile::EqualsIgnoreCase(text, "exit")) {
    parsed.form = ReaderCommandLine::Form::kExit;
    return parsed;
  }
  std::vector<std::string_view> parts = SplitAtStars(text);
  if (parts.size() >= 2) {
    parsed.form = ReaderCommandLine::Form::kFromShelf;
    parsed.uid = parts[0];
    parsed.book_address = parts[1];
  } else if (parts.size() == 1) {
    parsed.form = ReaderCommandLine::Form::kBook;
    parsed.book_address = parts[0];
    if (parsed.book_address.starts_with(kOnlineScheme)) {
      size_t at = parsed.book_address.find(kTokenParameter, 1);
      if (at != std::string::npos) parsed.token = parsed.book_address.substr(at + kTokenParameter.size());
    }
  }
  return parsed;
}

// Arguments are joined with single blanks; an empty first argument adds no blank before the next
// one.
std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  return line;
}

}  // namespace reader
