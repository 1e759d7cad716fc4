// SPDX-License-Identifier: MIT
// Private profile (".ini") files, read with the system's rules: section and key
// names compare without regard to case, blanks around keys and values are
// trimmed, one pair of matching quotes around a value is removed, lines starting
// with ";" are comments, and a value is cut to fit the caller's buffer.
#ifndef VELLUM_PLATFORM_PROFILE_FILE_H_
#define VELLUM_PLATFORM_PROFILE_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in `section`, or `fallback` when the file, section or key is
// missing; at most `buffer_size - 1` bytes (the size includes the terminating
// zero a caller's buffer would need).
std::string ReadProfileString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view fallback,
                              size_t buffer_size);

// Sets `key` in `section`, creating the file and section when needed; other
// lines keep their order and text.
bool WriteProfileString(const std::string& file, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace platform

#endif  // VELLUM_PLATFORM_PROFILE_FILE_H_
