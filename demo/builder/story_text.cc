// SPDX-License-Identifier: MIT
#include "demo/builder/story_text.h"

namespace demo {
namespace {

// Strips trailing spaces, tabs and carriage returns but only leading spaces and tabs, so a file
// saved with CRLF line ends still gives clean lines.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Straight quotes to curly ones and "--" to a dash, as a printed English
// book has them: a quote after a space or an opening bracket (or at the
// start) opens, any other closes; an apostrophe is a closing single quote.
std::string Typographic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Whether a quote opens depends on the raw character before it. For example, in `he said "go"
    // now`, the quote after the space opens and the one after 'o' closes, while the apostrophe in
    // "don't" follows 'n' and becomes a closing single quote.
    const bool opens = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' || text[i - 1] == '[';
    if (c == '"') {
      out += opens ? "\u201C" : "\u201D";
    } else if (c == '\'') {
      out += opens ? "\u2018" : "\u2019";
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      out += "\u2014";
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool ParseStory(std::string_view text, bool join_with_space, Story* story, std::string* error) {
  *story = {};
  std::string paragraph;
  auto end_paragraph = [&] {
    if (!paragraph.empty()) {
      // Quote and dash conversion applies only to space-joined (English) text, so Chinese
      // paragraphs are stored as written.
      story->blocks.push_back({StoryBlock::Kind::kParagraph,
                               join_with_space ? Typographic(paragraph) : paragraph});
    }
    paragraph.clear();
  };
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // A last line with no newline takes the rest of the text, so the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line_number == 1 && line.rfind("Title:", 0) == 0) {
      story->title = Trim(line.substr(6));
    } else if (line_number == 2 && line.rfind("Author:", 0) == 0) {
      story->author = Trim(line.substr(7));
    } else if (line.empty()) {
      end_paragraph();
    } else if (line.rfind("## ", 0) == 0) {
      end_paragraph();
      story->blocks.push_back({StoryBlock::Kind::kHeading, std::string(Trim(line.substr(3)))});
    } else {
      if (!paragraph.empty() && join_with_space) paragraph += ' ';
      paragraph += line;
    }
  }
  // Flushes the final paragraph when the text does not end with a blank line.
  end_paragraph();
  if (story->title.empty() || story->author.empty()) {
    *error = "the story must begin with a \"Title:\" line and an \"Author:\" line";
    return false;
  }
  // Headings alone do not count; at least one paragraph block must exist.
  for (const StoryBlock& b : story->blocks) {
    if (b.kind == StoryBlock::Kind::kParagraph) return true;
  }
  *error = "the story has no paragraph";
  return false;
}

}  // namespace demo
