// SPDX-License-Identifier: MIT
#include "control/installed_reader.h"

#include <cstdio>
#include <optional>

#include "common/file_routines.h"
#include "control/classes_root.h"
#include "platform/file_version.h"
#include "platform/profile_file.h"

namespace control {
namespace {

// The system's 256-byte buffer for a class's default value, terminator included.
constexpr size_t kMaxClassText = 256;
// Finds the reader through the registered file types: the type's default names a class, and the
// class's open command yields the folder once the program name is cut off. InstalledReaderVersion
// then reads the version from that folder, either from the earlier program's profile file or from
// the file version of the reader or shelf program. Each call looks everything up again.
constexpr char kEarlierVersionFile[] = "OTHERS.DAT";
constexpr char kVersionWithoutInformation[] = "10.2";

std::optional<std::string> ReadShortClassDefault(const std::string& key) {
  std::optional<std::string> text = ReadClassesDefault(key);
  // Texts that cannot fit the buffer with their terminator are rejected: 255 characters pass, 256
  // do not.
  if (!text || text->size() + 1 > kMaxClassText) return std::nullopt;
  return text;
}

bool IsFile(const std::string& path) {
  return common::GetPathKind(path) == platform::PathKind::kFile;
}

}  // namespace

std::string ReaderDirectoryFromCommand(std::string_view command, std::string_view program_name) {
  size_t start = command.find_first_not_of(" \"");
  if (start == std::string_view::npos) return std::string();
  command.remove_prefix(start);
  command = command.substr(0, command.find_first_of("\"%"));
  while (!command.empty() && command.back() == ' ') command.remove_suffix(1);
  // The tail is cut by length, not compared with `program_name`. For "/opt/vellum/VelReader.exe"
  // (25) and "VelReader.exe" (13), 25 - 13 - 1 = 11 gives "/opt/vellum"; "/VelReader.exe" (14)
  // gives empty.
  if (command.size() <= program_name.size() + 1) return std::string();
  return std::string(command.substr(0, command.size() - program_name.size() - 1));
}

InstalledReader FindInstalledReader() {
  InstalledReader found;
  std::string type = ".Vellum";
  // ".Vellum" wins whenever its key exists, even when it yields no folder; ".Bok" is tried only
  // when that key is absent.
  if (!ClassesKeyExists(type)) {
    type = ".Bok";
    if (!ClassesKeyExists(type)) return found;
    found.earlier_format = true;
  }
  std::optional<std::string> identifier = ReadShortClassDefault(type);
  if (!identifier) return found;
  std::optional<std::string> command =
      ReadShortClassDefault(*identifier + "\\Shell\\Open\\command");
  if (!command) return found;
  found.directory = ReaderDirectoryFromCommand(
      *command, found.earlier_format ? kEarlierProgramName : kReaderProgramName);
  return found;
}

std::string InstalledReaderVersion() {
  InstalledReader reader = FindInstalledReader();
  if (reader.directory.empty()) return "0";
  if (reader.earlier_format) {
    std::string others = common::JoinPath(reader.directory, kEarlierVersionFile);
    if (!IsFile(others)) return "0";
    std::string version =
        platform::ReadProfileString(others, "common", "nVersion", "0", kMaxClassText);
    // An empty result maps to "10.2"; "0" is the default passed to the read.
    return version.empty() ? kVersionWithoutInformation : version;
  }
  std::string program = common::JoinPath(reader.directory, kReaderProgramName);
  // The shelf is used only when no reader file exists; a reader file without a version still wins
  // and gives "10.2".
  if (!IsFile(program)) program = common::JoinPath(reader.directory, kShelfProgramName);
  if (!IsFile(program)) return "0";
  std::optional<platform::FileVersion> version = platform::ReadFileVersion(program);
  if (!version) return kVersionWithoutInformation;
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d", version->major, version->minor);
  return std::string(text);
}

uint64_t ProgramVersionNumber(const std::string& path) {
  std::optional<platform::FileVersion> version = platform::ReadFileVersion(path);
  return version ? version->Number() : 0;
}

}  // namespace control
