// SPDX-License-Identifier: MIT
#include "bookfile/book_registration.h"

#include "bookfile/ascii_text.h"
#include "bookfile/book_container.h"
#include "bookfile/category_catalogues.h"
#include "common/xml_dom_document.h"
#include "library/library.h"
#include "platform/path_rules.h"
#include "platform/roots.h"

namespace bookfile {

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
  BookContainer container(BookContainer::Variant::kShelf);
  if (!container.Open(path, folders.program_directory)) return false;
  const BookHeader& header = container.header();

  std::string catalogue_name = library::CatalogueName("", header.default_category_id);
  std::string category_id;
  if (catalogue_name.empty()) {
    common::XmlDomDocument tree;
    if (tree.SetText(header.category_document)) {
      BuiltCatalogues built = BuildCatalogues(tree, library::kSystemCatalogue, /*read_only=*/true);
      catalogue_name = built.name;
      category_id = built.category_id;
    }
  }
  if (category_id.empty()) category_id = header.default_category_id;
  library::RegisterBook("", header.stored_header, category_id, catalogue_name);

  // Locations are kept as one comma-separated text, so a path holding a comma
  // could never be read back; such a file is simply found by the other means.
  std::string location = RecordedLocation(header.path, folders.program_directory);
  if (location.find(',') == std::string::npos)
    library::AddBookLocation("", header.id, location);
  return true;
}

}  // namespace bookfile
