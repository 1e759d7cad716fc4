// SPDX-License-Identifier: MIT
#include "bookfile/category_catalogues.h"

#include "bookfile/ascii_text.h"
#include "common/xml_dom_document.h"
#include "library/library.h"
#include "library/library_session.h"

namespace bookfile {
namespace {

// Category trees come from containers. A tree deeper or larger than this is
// cut off, so that a hostile one can neither exhaust the stack nor keep the
// import writing catalogues for hours; store trees are a few levels deep.
constexpr int kMaxDepth = 16;
constexpr int kMaxNodes = 256;

BuiltCatalogues BuildLevel(library::LibrarySession& session, common::XmlDomDocument& doc,
                           const std::string& parent_id, bool read_only, int depth, int* budget) {
  BuiltCatalogues result;
  while (*budget > 0 && doc.NextElement()) {
    --*budget;
    std::string name(TrimBlanks(doc.Attribute("name")));
    std::string id(TrimBlanks(doc.Attribute("id")));
    std::string type(TrimBlanks(doc.Attribute("type")));
    if (EqualsIgnoreCase(type, "S")) {
      result.name = name;
      continue;
    }

    // A node that names a book or a reserved id is refused; it and its
    // subtree are left out. One that names an existing catalogue keeps it.
    if (session.AddCatalogue(&id, parent_id, name, read_only ? "True" : "False", "") !=
            library::LibraryStatus::kDone &&
        session.CatalogueName(id).empty())
      continue;
    result.name = name;
    result.category_id = id;
    if (depth + 1 < kMaxDepth && doc.EnterElement()) {
      BuiltCatalogues inner = BuildLevel(session, doc, id, read_only, depth + 1, budget);
      if (!inner.name.empty()) result.name = inner.name;
      if (!inner.category_id.empty()) result.category_id = inner.category_id;
      doc.LeaveElement();
    }
  }
  return result;
}

}  // namespace

BuiltCatalogues BuildCatalogues(library::LibrarySession& session, common::XmlDomDocument& doc,
                                const std::string& parent_id, bool read_only) {
  int budget = kMaxNodes;
  return BuildLevel(session, doc, parent_id, read_only, 0, &budget);
}

}  // namespace bookfile
