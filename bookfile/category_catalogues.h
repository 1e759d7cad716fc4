// SPDX-License-Identifier: MIT
// Turns a container's category tree into the library's store catalogues.
// Stateless; thread-safe as long as each caller has its own document and
// library session.
#ifndef VELLUM_BOOKFILE_CATEGORY_CATALOGUES_H_
#define VELLUM_BOOKFILE_CATEGORY_CATALOGUES_H_

#include <string>

namespace common {
class XmlDomDocument;
}

namespace library {
class LibrarySession;
}

namespace bookfile {

struct BuiltCatalogues {
  std::string name;         // name of the last node handled at the deepest level reached
  std::string category_id;  // id of the last catalogue created; empty when none was
};

// Creates, in `session`'s open unit, a shared catalogue for every element at the document's current
// level and below it, each under its parent element's catalogue (the top
// level under `parent_id`), named by its `name` and with its `id` (a new id
// when empty), read-only when `read_only`. A node whose `type` is "S" (any
// case) is a system node: neither it nor anything below it becomes a
// catalogue. Existing catalogues stay as they are; a node whose id is a
// book's or a reserved catalogue's is left out with everything below it. Trees deeper than 16
// levels or larger than 256 nodes are cut off there. Moves main to the last
// element of the current level.
BuiltCatalogues BuildCatalogues(library::LibrarySession& session, common::XmlDomDocument& doc,
                                const std::string& parent_id, bool read_only);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_CATEGORY_CATALOGUES_H_
