// SPDX-License-Identifier: MIT
// The text of a demo book's story, as its author writes it (UTF-8):
//
//   Title: The Moon Garden
//   Author: Ada Lin
//
//   ## One
//   A paragraph runs on over as many lines as it likes; a blank line
//   ends it.
//
//   The next paragraph.
//
// "## " starts a section heading. The lines of a paragraph are joined with a
// space, or with nothing when `join_with_space` is false (Chinese text).
// In English text (joined with spaces) straight quotes become curly ones
// and "--" a dash.
// Stateless; thread-safe.
#ifndef VELLUM_DEMO_BUILDER_STORY_TEXT_H_
#define VELLUM_DEMO_BUILDER_STORY_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct StoryBlock {
  enum class Kind { kHeading, kParagraph } kind;
  std::string text;
};

struct Story {
  std::string title;
  std::string author;
  std::vector<StoryBlock> blocks;
};

// False, with `*error` set, when the title or author line is missing or the
// story has no paragraph.
bool ParseStory(std::string_view text, bool join_with_space, Story* story, std::string* error);

}  // namespace demo

#endif  // VELLUM_DEMO_BUILDER_STORY_TEXT_H_
