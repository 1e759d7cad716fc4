// SPDX-License-Identifier: MIT
#include "platform/profile_file.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace platform {
namespace {

// Upper bound on the bytes read from a profile, four mebibytes.
constexpr uint64_t kMaxProfileBytes = 4u << 20;

// The unsigned char cast keeps std::isspace defined for bytes above 0x7f.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Compares byte by byte after std::tolower, so "Common" and "COMMON" match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Returns views into text, which must outlive them. One trailing '\r' is dropped and a final
// newline adds no empty line, so "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
  }
  return lines;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  // Text after the closing bracket is ignored, and "[ common ]" yields "common".
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> KeyOf(std::string_view line) {
  std::string_view t = Trim(line);
  // Lines that start with ';' after trimming are comments.
  if (t.empty() || t.front() == ';') return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

}  // namespace

std::string ReadProfileString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view fallback,
                              size_t buffer_size) {
  // A missing or unreadable file leaves the fallback, which is still truncated below.
  std::string value(fallback);
  if (auto text = ReadWholeFile(file, kMaxProfileBytes)) {
    bool in_section = false;
    for (std::string_view line : SplitLines(*text)) {
      if (auto name = SectionOf(line)) {
        // in_section is re-evaluated at every header, so a later header with the same name is
        // searched too, and the first matching key wins.
        in_section = SameName(*name, section);
        continue;
      }
      auto k = in_section ? KeyOf(line) : std::nullopt;
      if (!k || !SameName(*k, key)) continue;
      // KeyOf succeeded, so the line holds an '='.
      std::string_view v = Trim(line.substr(line.find('=') + 1));
      // Only a matching pair of quotes is removed, and the spaces inside them stay.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      value.assign(v);
      break;
    }
  }
  if (buffer_size == 0) return std::string();
  // Mirrors a fixed-size buffer that needs room for a terminator, keeping at most buffer_size - 1
  // characters: "0123456789" with 5 gives "0123".
  if (value.size() > buffer_size - 1) value.resize(buffer_size - 1);
  return value;
}

bool WriteProfileString(const std::string& file, std::string_view section,
                        std::string_view key, std::string_view value) {
  // A missing file counts as empty, so the section is created.
  std::string text = ReadWholeFile(file, kMaxProfileBytes).value_or(std::string());
  std::vector<std::string_view> lines = SplitLines(text);
  std::string entry = std::string(key) + "=" + std::string(value);

  // Locate the section and, inside it, the key or the place after its last line.
  std::optional<size_t> section_line, key_line, insert_at;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i])) {
      // insert_at becomes the first header after the matched section, which also ends the key
      // search there; only the first section with a matching name is used.
      if (section_line && !insert_at) insert_at = i;
      if (!section_line && SameName(*name, section)) section_line = i;
      continue;
    }
    if (section_line && !insert_at && !Trim(lines[i]).empty()) {
      auto k = KeyOf(lines[i]);
      if (k && SameName(*k, key)) {
        key_line = i;
        break;
      }
    }
  }

  // Owning copies, so that lines can be inserted.
  std::vector<std::string> out(lines.begin(), lines.end());
  if (key_line) {
    // The whole line is replaced, and the key takes the spelling given here.
    out[*key_line] = entry;
  } else if (section_line) {
    size_t at = insert_at.value_or(out.size());
    while (at > *section_line + 1 && Trim(out[at - 1]).empty()) --at;  // before blank gaps
    out.insert(out.begin() + static_cast<long>(at), entry);
  } else {
    std::string header = "[";
    header.append(section).append("]");
    out.push_back(std::move(header));
    out.push_back(entry);
  }
  std::string result;
  // Every line, the last included, ends in CRLF, so a file with LF-only lines is rewritten with
  // CRLF.
  for (const std::string& line : out) result += line + "\r\n";
  return WriteFileAtomically(file, result);
}

}  // namespace platform
