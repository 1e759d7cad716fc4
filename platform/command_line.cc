// SPDX-License-Identifier: MIT
#include "platform/process.h"

namespace platform {

// Separates arguments with one space and wraps an empty argument, or one holding a space or tab,
// in double quotes: {"a b", "", "c"} gives "a b" "" c.
std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line.push_back(' ');
    bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (quote) line.push_back('"');
    line += argument;
    if (quote) line.push_back('"');
  }
  return line;
}

}  // namespace platform
