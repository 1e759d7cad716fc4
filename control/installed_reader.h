// SPDX-License-Identifier: MIT
// Where the reader program is installed, as the registered file types tell,
// and which version it is. Thread-safe; nothing is cached.
#ifndef VELLUM_CONTROL_INSTALLED_READER_H_
#define VELLUM_CONTROL_INSTALLED_READER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace control {

inline constexpr char kReaderProgramName[] = "VelReader.exe";
inline constexpr char kShelfProgramName[] = "VelShelf.exe";
inline constexpr char kEarlierProgramName[] = "Vellum.exe";

struct InstalledReader {
  std::string directory;        // empty when no reader is registered
  bool earlier_format = false;  // found through the earlier ".Bok" type
};

// The folder of the program registered for ".Vellum" files, else for the
// earlier ".Bok" files.
InstalledReader FindInstalledReader();

// The folder in an open command such as "\"/opt/vellum/VelReader.exe\" %1":
// leading blanks and quotes skipped, the text cut at the next quote or "%"
// (and trailing blanks), then `program_name` and the separator before it cut
// off. Empty when the text is not longer than that.
std::string ReaderDirectoryFromCommand(std::string_view command, std::string_view program_name);

// The installed reader's version as the store pages read it: "major.minor"
// of the reader (or of the shelf beside it), the earlier program's
// "nVersion", "0" when nothing is installed, "10.2" when the program carries
// no version.
std::string InstalledReaderVersion();

// The version number of a program file (major * 1000000 + minor * 10000 +
// build * 100 + revision); 0 when it has none or is missing.
uint64_t ProgramVersionNumber(const std::string& path);

}  // namespace control

#endif  // VELLUM_CONTROL_INSTALLED_READER_H_
