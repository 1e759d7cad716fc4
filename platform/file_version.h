// SPDX-License-Identifier: MIT
// Version information of program files and libraries.
//
// The build stamps the project version into every program and library it
// links (cmake/version_note.cc.in) as an ELF note:
//
//   section ".note.vellum.version", type SHT_NOTE, allocated
//   namesz = 7, descsz = 16, type = 1, name = "Vellum\0" (padded to 8)
//   desc   = four 32-bit words: major, minor, build, revision
//
// in the byte order of the file, so `readelf -n` shows it as well. Each part
// fits 16 bits, as in the system's fixed version information. Thread-safe.
#ifndef VELLUM_PLATFORM_FILE_VERSION_H_
#define VELLUM_PLATFORM_FILE_VERSION_H_

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

inline constexpr char kVersionNoteName[] = "Vellum";
inline constexpr uint32_t kVersionNoteType = 1;

struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;

  // major * 1000000 + minor * 10000 + build * 100 + revision: the one number
  // versions are compared by. 64 bits, so no part can overflow it.
  uint64_t Number() const;
  // "%d.%d.%d.%d"
  std::string Text() const;
  bool operator==(const FileVersion&) const = default;
};

// The version stamped into the running module (the program or library that
// holds this code); std::nullopt when it carries none.
std::optional<FileVersion> ModuleVersion();

// The version stamped into the file at `path`; std::nullopt when the file is
// missing, unreadable, not an ELF file, or carries no version note.
std::optional<FileVersion> ReadFileVersion(const std::string& path);

}  // namespace platform

#endif  // VELLUM_PLATFORM_FILE_VERSION_H_
