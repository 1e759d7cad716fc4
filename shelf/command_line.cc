// SPDX-License-Identifier: MIT
#include "shelf/command_line.h"

#include "platform/process.h"

namespace shelf {
namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

// Both ends close in on each other, and the second loop stops at `begin`, so an all-blank text
// ends with begin == end and yields "".
std::string TrimWhiteSpace(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The next search starts after the inserted `to`, so text that `to` brings in is never replaced
// again: "a" to "aa" on "aa" gives "aaaa", not an endless loop.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> SplitPaths(std::string_view text) {
  // A single quote anywhere makes quotes the only cut, so blanks between quoted paths stay inside
  // the pieces.
  char cut = text.find('"') != std::string_view::npos ? '"' : ' ';
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(cut); at != std::string_view::npos; at = text.find(cut, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  // The tail after the last cut is always added: n cuts give n + 1 pieces, and "" gives one empty
  // piece.
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string DropProgramPath(std::string_view line) {
  if (line.size() > 1 && line[0] == '"') {
    size_t close = line.find('"', 1);
    // `close > 1` leaves an empty quoted program (`""`) alone; the blank after the closing quote
    // is kept.
    if (close != std::string_view::npos && close > 1) line.remove_prefix(close + 1);
  } else {
    size_t blank = line.find(' ');
    if (blank != std::string_view::npos && blank > 1) line.remove_prefix(blank + 1);
  }
  return std::string(line);
}

std::string ProcessCommandLine(const std::string& program_path,
                               const std::vector<std::string>& arguments) {
  // The path is quoted so DropProgramPath removes all of it even when it holds blanks.
  std::string line = "\"" + program_path + "\"";
  if (!arguments.empty()) line += " " + platform::JoinCommandLine(arguments);
  return line;
}

// lowered_ is built from text_, which works because text_ is declared first and so is initialised
// first.
ShelfCommandLine::ShelfCommandLine(std::string_view line)
    : text_(TrimWhiteSpace(line)), lowered_(LowerAscii(text_)) {}

}  // namespace shelf
