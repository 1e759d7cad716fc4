// SPDX-License-Identifier: MIT
#include "bookfile/book_location.h"

#include "bookfile/plain_name.h"
#include "common/file_routines.h"
#include "library/library.h"
#include "platform/file_system.h"
#include "platform/path_rules.h"

namespace bookfile {
namespace {

// An empty path is refused without asking the file system, so the empty result of BookFilePath
// never counts as found.
bool IsFile(const std::string& path) {
  return !path.empty() && common::GetPathKind(path) == common::PathKind::kFile;
}

}  // namespace

std::string BookFilesFolder(std::string_view book_folder) {
  return common::JoinPath(book_folder, "BookFiles");
}

std::string BookFilePath(std::string_view book_folder, std::string_view book_id) {
  // An empty book folder also gives "", which callers then treat as not found.
  if (book_folder.empty() || !IsPlainName(book_id)) return "";
  std::string name(book_id);
  name += ".Vellum";
  return common::JoinPath(BookFilesFolder(book_folder), name);
}

std::string LocateBookFile(const BookFolders& folders, std::string_view book_id) {
  std::string locations;
  // The recorded locations come back as one comma-separated string; "a.vellum,/x/b.vellum" is
  // tried as the program directory plus "a.vellum", then as "/x/b.vellum".
  library::BookLocation("", std::string(book_id), &locations);
  // `<=` lets the entry after the last comma be read; empty entries, as from ",,", are skipped.
  for (size_t start = 0; start <= locations.size();) {
    size_t end = locations.find(',', start);
    if (end == std::string::npos) end = locations.size();
    std::string entry = locations.substr(start, end - start);
    if (!entry.empty()) {
      if (!platform::IsAbsolutePath(entry))
        entry = common::JoinPath(folders.program_directory, entry);
      if (IsFile(entry)) return entry;
    }
    start = end + 1;
  }
  std::string in_book_folder = BookFilePath(folders.book_folder, book_id);
  if (IsFile(in_book_folder)) return in_book_folder;
  // Without a program directory the default folder is not tried at all.
  if (folders.program_directory.empty()) return "";
  std::string in_default_folder =
      BookFilePath(common::JoinPath(folders.program_directory, "VellumFiles"), book_id);
  return IsFile(in_default_folder) ? in_default_folder : "";
}

bool DeleteBookFile(const BookFolders& folders, std::string_view book_id) {
  std::string path = BookFilePath(folders.book_folder, book_id);
  // Only the BookFiles path is touched; IsFile first means a missing file, or an id that gave an
  // empty path, never reaches RemoveFile.
  return IsFile(path) && platform::RemoveFile(path);
}

}  // namespace bookfile
