// SPDX-License-Identifier: MIT
#include "bookfile/import_progress_printer.h"


namespace bookfile {
namespace {

constexpr size_t kBarWidth = 30;
constexpr size_t kShownNameLength = 40;

// The end of a long path, which is the part that tells files apart.
std::string ShownName(const std::string& path) {
  if (path.size() <= kShownNameLength) return path;
  return "..." + path.substr(path.size() - (kShownNameLength - 3));
}

}  // namespace

void ImportProgressPrinter::DrawBar(size_t position, const std::string& path) {
  size_t filled = total_ == 0 ? kBarWidth : position * kBarWidth / total_;
  std::string line(1, '[');
  line.append(filled, '#').append(kBarWidth - filled, '.').append("] ");
  line.append(std::to_string(position)).append(1, '/').append(std::to_string(total_));
  line.append(1, ' ').append(ShownName(path));
  // Blanks cover what is left of a longer line drawn before.
  size_t drawn = line.size();
  if (drawn < line_length_) line.append(line_length_ - drawn, ' ');
  line_length_ = drawn;
  out_ << '\r' << line << std::flush;
}

void ImportProgressPrinter::ImportStarted(size_t total) {
  std::lock_guard<std::mutex> hold(mutex_);
  total_ = total;
  DrawBar(0, "");
}

void ImportProgressPrinter::FileStarted(size_t row, const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  current_ = path;
  DrawBar(row, path);
}

void ImportProgressPrinter::Progress(size_t position) {
  std::lock_guard<std::mutex> hold(mutex_);
  DrawBar(position, current_);
}

void ImportProgressPrinter::ImportFailed(const std::vector<std::string>& failed) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string message = ImportFailureMessage(failed, language_);
  // The string table's CR LF line ends read as plain line ends on a terminal.
  std::string lines;
  for (char c : message)
    if (c != '\r') lines += c;
  out_ << '\n' << lines << std::flush;
  line_length_ = 0;
}

void ImportProgressPrinter::ImportFinished() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (line_length_ > 0) out_ << '\n' << std::flush;
}

}  // namespace bookfile
