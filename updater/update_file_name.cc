// SPDX-License-Identifier: MIT
#include "updater/update_file_name.h"

#include "common/file_routines.h"
#include "updater/set_install.h"

namespace updater {

// Checks run from whole-name ones to per-part ones, and the first that fails gives the reason;
// parts are split at either separator, so "Data\..\..\x" is refused at its first ".." part.
std::string UnsafeFileNameReason(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.front() == '\\' || name.front() == '/') return "the name is absolute";
  if (name.find(':') != std::string_view::npos) return "the name holds a drive or stream name";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
  size_t start = 0;
  // The `<=` runs one more pass after a trailing separator, so "a/" ends with an empty part and is
  // refused; after the last part, start becomes size + 1 and the loop stops.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty()) return "the name has an empty part";
    if (part == "." || part == "..") return "the name leaves the program directory";
    if (IsInstallWorkingName(part)) return "the name is one of the updater's working files";
    start = end + 1;
  }
  return {};
}

std::string NativeFileName(std::string_view name) {
  return common::ToNativeSeparators(common::ToStoredSeparators(name));
}

}  // namespace updater
