// SPDX-License-Identifier: MIT
#include "updater/run_dll_parameters.h"

namespace updater {

// For `"C:\My Lib.dll", Run  a b` the library is C:\My Lib.dll, the entry Run and the argument "a
// b". Text made only of blanks, or a quote left open, gives std::nullopt.
std::optional<RunDllParameters> ParseRunDllParameters(std::string_view text) {
  RunDllParameters parameters;
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  if (text[i] == '"') {
    size_t close = text.find('"', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    parameters.library = text.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    size_t end = text.find_first_of(", ", i);
    if (end == std::string_view::npos) end = text.size();
    parameters.library = text.substr(i, end - i);
    i = end;
  }
  // When nothing follows the library, i becomes the text's size, the entry comes out empty and the
  // check at the end refuses the text.
  i = text.find_first_not_of(", ", i);
  if (i == std::string_view::npos) i = text.size();
  size_t end = text.find(' ', i);
  if (end == std::string_view::npos) end = text.size();
  parameters.entry = text.substr(i, end - i);
  size_t rest = text.find_first_not_of(' ', end);
  // The argument keeps its inner and trailing blanks; it stays empty when nothing follows the
  // entry.
  if (rest != std::string_view::npos) parameters.argument = text.substr(rest);
  if (parameters.library.empty() || parameters.entry.empty()) return std::nullopt;
  return parameters;
}

}  // namespace updater
