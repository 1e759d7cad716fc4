// SPDX-License-Identifier: MIT
// The books an earlier reader program installed as folders of files: where
// that program lives (its ".bok" file association), its numbered book folders
// below its data folders, and the XML book list the shelf movie shows beside
// the library's own books. Such books are never imported; they are played
// from their folders. The layout of the earlier program's files is described
// in legacy_library_format.md.
//
// The scan reads only small, bounded parts of those files and never fails:
// whatever is missing or unreadable yields an empty text or ends that part of
// the scan. Owned by one thread; not thread-safe.
#ifndef VELLUM_BOOKFILE_LEGACY_LIBRARY_H_
#define VELLUM_BOOKFILE_LEGACY_LIBRARY_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/xml_dom_document.h"

namespace bookfile {

// One book of the earlier program. Texts are in the system code page.
struct LegacyBook {
  std::string id;
  std::string title;
  std::string folder;  // full path of the book folder, no trailing separator
};

class LegacyLibrary {
 public:
  // Finds the earlier program through the ".bok" file association.
  LegacyLibrary();
  // Uses `install_directory` (no trailing separator; empty: no earlier
  // program).
  explicit LegacyLibrary(std::string install_directory);
  LegacyLibrary(const LegacyLibrary&) = delete;
  LegacyLibrary& operator=(const LegacyLibrary&) = delete;

  // Lists the books of every data folder and, when there are any, builds the
  // book list document and sets the found flag. Nothing happens without an
  // install directory.
  void ScanLegacyLibrary();

  const std::string& install_directory() const { return install_directory_; }
  const std::vector<LegacyBook>& books() const { return books_; }
  bool found() const { return found_; }
  // The book list document in the system code page, without its XML
  // declaration: "<root/>" alone until a scan found books.
  std::string DocumentText() const;

 private:
  void ScanDataFolder(const std::string& data_folder);
  void BuildDocument();

  const std::string install_directory_;
  std::vector<LegacyBook> books_;
  bool found_ = false;
  common::XmlDomDocument document_;
};

// The earlier program's install directory from the registry: the program
// that opens ".bok" files, read from the classes of the current user and then
// of the machine. Empty when there is none.
std::string FindLegacyInstallDirectory();

// The install directory named by an open command such as
// "\"/opt/old/Vellum.exe\" \"%1\"": leading blanks and quotes skipped, the
// text cut at the next quote or "%", trailing blanks dropped, and the
// program's file name "Vellum.exe" with the separator before it removed.
// Empty when the command does not end in that program.
std::string InstallDirectoryFromCommand(std::string_view command);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_LEGACY_LIBRARY_H_
