// SPDX-License-Identifier: MIT
#include "bookfile/book_registration.h"

#include "bookfile/ascii_text.h"
#include "bookfile/book_registrar.h"
#include "platform/path_rules.h"
#include "platform/roots.h"

namespace bookfile {

// Both texts are trimmed and, where paths ignore case, lowered before comparing; the prefix is cut
// only from a strictly longer path, so "/opt/Vellum/a.vellum" under "/opt/Vellum" gives "a.vellum"
// while a path equal to the directory stays whole.
std::string RecordedLocation(std::string_view path, std::string_view program_directory) {
  std::string location(TrimBlanks(path));
  std::string directory(TrimBlanks(program_directory));
  if (platform::PathsIgnoreCase()) {
    location = ToLowerAscii(location);
    directory = ToLowerAscii(directory);
  }
  // "/opt/vellum" must not claim "/opt/vellum-old/book.vellum".
  if (!directory.empty() && directory.back() != platform::kPathSeparator)
    directory += platform::kPathSeparator;
  if (location.size() > directory.size() && location.compare(0, directory.size(), directory) == 0)
    location.erase(0, directory.size());
  return location;
}

bool RegisterBookFile(const BookFolders& folders, std::string_view path) {
  // Finish commits and returns the paths it could not commit, so success needs both an accepted
  // Register and an empty list.
  BookRegistrar registrar(folders, library::LibrarySession::kEachUnit);
  return registrar.Register(std::string(path)) && registrar.Finish().empty();
}

}  // namespace bookfile
