// SPDX-License-Identifier: MIT
// How the shelf reads a command line: trimmed, its forms ("exit", "/autorun",
// "/onlyread", "/frmreader", "vellums://" addresses) recognised without regard
// to case, and paths split out of it. File names keep their case: forms are
// recognised on a lower-cased copy, paths are taken from the text itself.
// Pure functions; thread-safe.
#ifndef VELLUM_SHELF_COMMAND_LINE_H_
#define VELLUM_SHELF_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace shelf {

// Removes blanks, tabs, carriage returns, line feeds, vertical tabs and form
// feeds at both ends.
std::string TrimWhiteSpace(std::string_view text);

// Lower-cases the ASCII letters only, so every byte keeps its position.
std::string LowerAscii(std::string_view text);

// Replaces every occurrence of `from` (not empty) by `to`, left to right.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// Cuts `text` at every double quote when it holds one, else at every blank;
// the pieces between cuts (empty ones too) and the piece after the last cut,
// in order.
std::vector<std::string> SplitPaths(std::string_view text);

// Drops the program path from a whole command line (one that begins with the
// program): a line that begins with a double quote loses everything up to
// and including the next one, when that stands at position 2 or later;
// another line loses everything up to and including its first blank, when
// that stands at position 2 or later. Nothing else is changed.
std::string DropProgramPath(std::string_view line);

// The command line a program reports for itself: the program path in double
// quotes, then the arguments as platform::JoinCommandLine joins them.
std::string ProcessCommandLine(const std::string& program_path,
                               const std::vector<std::string>& arguments);

// A trimmed command line (without the program path).
class ShelfCommandLine {
 public:
  explicit ShelfCommandLine(std::string_view line);

  // The trimmed line in its own case: where paths come from.
  const std::string& text() const { return text_; }
  // The lower-cased copy: where the forms are recognised.
  const std::string& lowered() const { return lowered_; }

  bool empty() const { return text_.empty(); }
  bool IsExit() const { return lowered_ == "exit"; }
  bool IsAutorun() const { return lowered_ == "/autorun"; }
  bool IsOnlyRead() const { return lowered_ == "/onlyread"; }
  bool FromReader() const { return Contains("/frmreader"); }
  bool HasStoreAddress() const { return Contains("vellums://"); }
  bool BeginsWithStoreAddress() const { return lowered_.starts_with("vellums://"); }

 private:
  bool Contains(std::string_view form) const {
    return lowered_.find(form) != std::string::npos;
  }

  std::string text_;
  std::string lowered_;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_COMMAND_LINE_H_
