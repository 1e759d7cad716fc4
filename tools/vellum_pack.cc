// SPDX-License-Identifier: MIT
// vellum-pack: writes a ".vellum" book container from a book description and
// a folder of book files, or lists what a container holds.
//
//   vellum-pack DESCRIPTION FOLDER OUTPUT   pack FOLDER as described (see
//                                           tools/pack_description.h)
//   vellum-pack --list FILE                 print FILE's header and file list
#include <iostream>
#include <string>

#include "platform/file_system.h"
#include "platform/roots.h"
#include "tools/book_packer.h"
#include "tools/container_listing.h"
#include "tools/pack_description.h"

namespace {

constexpr uint64_t kMaxDescriptionBytes = 1 << 20;

int Usage() {
  std::cerr << "usage: vellum-pack DESCRIPTION FOLDER OUTPUT\n"
               "       vellum-pack --list FILE\n";
  return 2;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of(platform::kPathSeparator);
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

int Pack(const std::string& description_path, const std::string& folder,
         const std::string& output) {
  std::optional<std::string> text = platform::ReadWholeFile(description_path, kMaxDescriptionBytes);
  if (!text) {
    std::cerr << "vellum-pack: cannot read " << description_path << "\n";
    return 1;
  }
  tools::BookPackage book;
  std::string error;
  if (!tools::ParsePackDescription(*text, FolderOf(description_path), &book, &error) ||
      !tools::AddFolderFiles(folder, &book, &error) || !tools::CheckPackage(book, &error)) {
    std::cerr << "vellum-pack: " << error << "\n";
    return 1;
  }
  std::string container = tools::PackBook(book);
  if (!platform::WriteFileAtomically(output, container)) {
    std::cerr << "vellum-pack: cannot write " << output << "\n";
    return 1;
  }
  std::cout << output << ": " << book.files.size() << " files, " << container.size()
            << " bytes\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--list") {
    std::string error;
    if (!tools::ListContainer(argv[2], std::cout, &error)) {
      std::cerr << "vellum-pack: " << argv[2] << " is not a book container: " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (argc == 4 && argv[1][0] != '-') return Pack(argv[1], argv[2], argv[3]);
  return Usage();
}
