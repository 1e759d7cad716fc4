// SPDX-License-Identifier: MIT
#include "updater/update_numbers.h"

#include "platform/file_system.h"
#include "platform/file_version.h"

namespace updater {

// Blanks are the C white-space characters; for example " -42x" gives -42 and "x" gives 0.
int64_t LeadingDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                             text[i] == '\n' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops growing instead of overflowing; no real number comes close.
    if (value < (uint64_t{1} << 62)) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  auto signed_value = static_cast<int64_t>(value);
  return negative ? -signed_value : signed_value;
}

// Fewer than four parts leave the others at 0, and the fourth part takes everything after the
// third "."; LeadingDecimal stops at its first non-digit. " +1.-2" gives parts 1 and -2, so (100 -
// 2) * 10000 = 980000.
int64_t VersionTextNumber(std::string_view text) {
  if (text.find('.') == std::string_view::npos) return -1;
  int64_t parts[4] = {0, 0, 0, 0};
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    size_t dot = i < 3 ? rest.find('.') : std::string_view::npos;
    parts[i] = LeadingDecimal(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return ((parts[0] * 100 + parts[1]) * 100 + parts[2]) * 100 + parts[3];
}

int64_t FileVersionNumber(const std::string& path) {
  // Directories and missing paths are sorted out first, so ReadFileVersion is only asked about
  // files.
  if (platform::GetPathKind(path) != platform::PathKind::kFile) return -1;
  auto version = platform::ReadFileVersion(path);
  return version ? static_cast<int64_t>(version->Number()) : -1;
}

}  // namespace updater
