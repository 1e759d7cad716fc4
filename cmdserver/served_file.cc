// SPDX-License-Identifier: MIT
#include "cmdserver/served_file.h"

#include "platform/file_system.h"
#include "platform/roots.h"

namespace cmdserver {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::string> ResolveServedFile(const std::string& folder, std::string_view name) {
  std::string relative(name);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  if (relative.empty() || relative.find('\0') != std::string::npos || relative[0] == '/' ||
      (relative.size() >= 2 && IsAsciiLetter(relative[0]) && relative[1] == ':')) {
    return std::nullopt;
  }
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  for (char& c : relative) {
    if (c == '/') c = platform::kPathSeparator;
  }

  std::optional<std::string> root = platform::RealPath(folder);
  std::optional<std::string> target =
      platform::RealPath(folder + platform::kPathSeparator + relative);
  if (!root || !target) return std::nullopt;
  std::string prefix = *root;
  if (prefix.back() != platform::kPathSeparator) prefix.push_back(platform::kPathSeparator);
  if (target->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return target;
}

}  // namespace cmdserver
