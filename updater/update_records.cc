// SPDX-License-Identifier: MIT
#include "updater/update_records.h"

#include <ctime>
#include <mutex>

#include "common/file_routines.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace updater {
namespace {

// Joins the records folder and a record name with the platform separator, e.g. "<dir>/Data/Update"
// plus "accepted-serial".
std::string RecordPath(const std::string& program_directory, const char* name) {
  return UpdateRecordsFolder(program_directory) + platform::kPathSeparator + name;
}

// The && short-circuits, so if the folder tree cannot be created the write is skipped and false is
// returned.
bool WriteRecord(const std::string& program_directory, const char* name, std::string_view text) {
  return common::CreateFolderTree(UpdateRecordsFolder(program_directory)) &&
         platform::WriteFileAtomically(RecordPath(program_directory, name), text);
}

}  // namespace

std::string UpdateRecordsFolder(const std::string& program_directory) {
  return common::JoinPath(common::JoinPath(program_directory, "Data"), "Update");
}

std::string StagingFolder(const std::string& program_directory) {
  return common::JoinPath(program_directory, "Updater");
}

std::optional<uint64_t> ReadAcceptedSerial(const std::string& program_directory) {
  auto text = platform::ReadWholeFile(RecordPath(program_directory, "accepted-serial"), 64);
  // Only 1 to 19 decimal digits pass, so std::stoull never sees empty or non-digit text, and even
  // 9999999999999999999 stays below 2^64. A trailing line end or a sign makes the record count as
  // absent.
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
      text->size() > 19)
    return std::nullopt;
  return std::stoull(*text);
}

bool WriteAcceptedSerial(const std::string& program_directory, uint64_t serial) {
  // Writes plain decimal with no line end, the only form ReadAcceptedSerial accepts.
  return WriteRecord(program_directory, "accepted-serial", std::to_string(serial));
}

StagedDigests ReadStagedDigests(const std::string& program_directory) {
  StagedDigests digests;
  auto text = platform::ReadWholeFile(RecordPath(program_directory, "staged-digests"));
  // A missing or unreadable record gives an empty map.
  if (!text) return digests;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    // A last line without '\n' is still parsed up to the end of the text.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 1;
    // The name is everything after the second tab, so it may itself contain tabs; lines with fewer
    // than two tabs are skipped.
    size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    std::string length = line.substr(tab1 + 1, tab2 - tab1 - 1);
    // This is the same 1 to 19 digit check as the serial, so std::stoull cannot throw here.
    if (length.empty() || length.size() > 19 ||
        length.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // For "ab\t12\tbin\\x.dll" the key is "bin\\x.dll", with sha256 "ab" and length 12. If a name
    // repeats, the later line wins.
    digests[line.substr(tab2 + 1)] = {line.substr(0, tab1), std::stoull(length)};
  }
  return digests;
}

bool WriteStagedDigests(const std::string& program_directory, const StagedDigests& digests) {
  std::string text;
  // Lines come out in the map's name order, each in the form ReadStagedDigests parses.
  for (const auto& [name, digest] : digests)
    text += digest.sha256 + "\t" + std::to_string(digest.length) + "\t" + name + "\n";
  // Not flushed, like the staged files it describes: a record lost with a
  // power failure only means those files are fetched again.
  return common::CreateFolderTree(UpdateRecordsFolder(program_directory)) &&
         platform::ReplaceFile(RecordPath(program_directory, "staged-digests"), text);
}

std::string UpdateLogPath() {
  return common::JoinPath(platform::SystemLogDirectory(), "KesUpdate.log");
}

void LogUpdate(std::string_view line) {
  // The working thread and the thread recording staged files both log:
  // gmtime's shared result and the lines' order are kept under one lock.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::time_t now = std::time(nullptr);
  char stamp[32];
  // The stamp is UTC and takes 20 characters, which fits in 32. The lock guards gmtime's shared
  // buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%SZ", std::gmtime(&now));
  platform::AppendToFile(UpdateLogPath(), std::string(stamp) + " " + std::string(line) + "\n");
}

}  // namespace updater
