// SPDX-License-Identifier: MIT
#include "library/catalogue_database.h"

#include <cstdio>
#include <random>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/sql_buffer.h"
#include "common/xml_text_document.h"

namespace library {

namespace {

// Set as the document's starting text before the root element, so every List result begins with
// this declaration and a CRLF.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";

// One catalogue row, in the column order that the AddChildren query selects. readonly and
// create_time stay as the stored text.
struct CatalogueRow {
  std::string id;
  std::string name;
  std::string readonly;
  std::string create_time;
};

// Binds only parameter 2, the parent. Parameter 1, the owner, is bound once by the caller. All
// rows are copied out so that the same statement can be rebound for a deeper level while this
// level is still being walked.
std::vector<CatalogueRow> ReadRows(common::SqlStatement& children, const std::string& parent_id) {
  children.bind(2, parent_id);
  std::vector<CatalogueRow> rows;
  for (common::SqlQuery row = children.execQuery(); !row.eof(); row.nextRow()) {
    rows.push_back({row.getStringField(0), row.getStringField(1), row.getStringField(2),
                    row.getStringField(3)});
  }
  return rows;
}

// Adds one "Catalogue" element after the current one, with all four attributes set even when they
// are empty.
void AddCatalogueElement(common::XmlDocument& doc, const std::string& id, const std::string& label,
                         const std::string& readonly, const std::string& create_time) {
  doc.AddElement("Catalogue");
  doc.SetAttribute("id", id);
  doc.SetAttribute("label", label);
  doc.SetAttribute("readonly", readonly);
  doc.SetAttribute("createTime", create_time);
}

}  // namespace

// Fills 16 bytes from four random_device draws, each spread low byte first over four bytes. It
// then forces the version and variant bits and prints the bytes as 8-4-4-4-12 lower-case hex
// groups.
std::string CatalogueDatabase::NewId() {
  std::random_device random;
  unsigned char bytes[16];
  for (int i = 0; i < 16; i += 4) {
    const unsigned value = random();
    for (int j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 dashes and the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

void CatalogueDatabase::AddChildren(common::XmlDocument& doc, const std::string& owner,
                                    const std::string& parent_id, bool recursive) {
  common::SqlStatement children = db().compileStatement(
      "select id, name, readonly, createTime from vellums where uid=? and parentId=? and type=0 "
      "and isdeleted=0;");
  children.bind(1, owner);
  // An explicit stack instead of recursion: the depth of the tree is the
  // file's to decide, and a catalogue that is its own ancestor is listed but
  // not entered again.
  std::unordered_set<std::string> entered = {parent_id};
  // Each level holds the rows of one parent and the index of the next row to emit; the top of the
  // stack is the level being filled.
  std::vector<std::pair<std::vector<CatalogueRow>, size_t>> levels;
  levels.emplace_back(ReadRows(children, parent_id), 0);
  while (!levels.empty()) {
    auto& [rows, next] = levels.back();
    // When a level is used up it is popped. The element is left only when an outer level remains,
    // because the outermost level sits inside an element that the caller entered and will leave
    // itself.
    if (next == rows.size()) {
      levels.pop_back();
      if (!levels.empty()) doc.LeaveElement();
      continue;
    }
    // A copy, not a reference: the emplace_back below can reallocate `levels` and invalidate
    // `rows`.
    const CatalogueRow row = rows[next++];
    // A catalogue without a name is labelled with its id.
    AddCatalogueElement(doc, row.id, row.name.empty() ? row.id : row.name, row.readonly,
                        row.create_time);
    // In a non-recursive listing, or for a catalogue already entered (a loop), the element is
    // listed but not descended into.
    if (!recursive || !entered.insert(row.id).second) continue;
    std::vector<CatalogueRow> below = ReadRows(children, row.id);
    // A leaf gets no EnterElement, so no empty nesting level is opened for it.
    if (below.empty()) continue;
    doc.EnterElement();
    levels.emplace_back(std::move(below), 0);
  }
}

// With a parent id, lists that parent's catalogues for the current user. Without one, lists the
// five reserved catalogues as read-only elements, each holding its children where it has any.
void CatalogueDatabase::List(const std::string& parent_id, bool recursive, std::string* xml) {
  common::XmlTextDocument doc;
  doc.SetText(kDeclaration);
  doc.AddElement("root");
  doc.EnterElement();
  if (!parent_id.empty()) {
    AddChildren(doc, user(), parent_id, recursive);
  } else {
    struct Reserved {
      const char* id;
      bool shared_children;
      const char* children_of;  // null: no children
    };
    // velSystem's children are the shared rows (empty owner). velCustom's children are the user's
    // rows under it. velRecent takes the user's catalogues whose parent is empty. velUnread and
    // velRecycle never get children.
    static const Reserved kReserved[] = {
        {"velSystem", true, "velSystem"}, {"velCustom", false, "velCustom"},
        {"velUnread", false, nullptr},    {"velRecent", false, ""},
        {"velRecycle", false, nullptr},
    };
    for (const Reserved& reserved : kReserved) {
      // Reserved elements carry an empty label and creation time; only readonly is set.
      AddCatalogueElement(doc, reserved.id, "", "True", "");
      if (!reserved.children_of) continue;
      doc.EnterElement();
      AddChildren(doc, reserved.shared_children ? std::string() : user(), reserved.children_of,
                  recursive);
      doc.LeaveElement();
    }
  }
  *xml = doc.Text();
}

// Returns the user's name for the id, or "" when the user has no such row.
std::string CatalogueDatabase::Name(const std::string& id) {
  common::SqlBuffer sql;
  common::SqlQuery row = db().execQuery(
      sql.format("select name from vellums where uid='%q' and id='%q';", user(), id));
  return row.eof() ? std::string() : row.getStringField(0);
}

// The walk starts from the parent of `parent_id` and does not filter by user. For example, with
// a→b→velCustom, checking "a" gives kDone on the second step. With a→b→a, the repeat of "a" gives
// kNotAllowed.
LibraryStatus CatalogueDatabase::CheckUserCataloguePlace(const std::string& parent_id) {
  common::SqlStatement parent_of =
      db().compileStatement("select parentid from vellums where id = ?;");
  std::unordered_set<std::string> seen = {parent_id};
  for (std::string current = parent_id;;) {
    parent_of.bind(1, current);
    common::SqlQuery row = parent_of.execQuery();
    // A missing row reads as an empty parent: the chain ends outside.
    current = row.eof() ? std::string() : row.getStringField(0);
    if (current == "velCustom") return LibraryStatus::kDone;
    if (current.empty() || !seen.insert(current).second) return LibraryStatus::kNotAllowed;
  }
}

// Counts the user's non-deleted siblings under `parent_id` that already carry `name`.
int CatalogueDatabase::NameCount(const std::string& parent_id, const std::string& name) {
  common::SqlBuffer sql;
  return db().execScalar(sql.format(
      "select count(*) from vellums where uid='%q' and parentid='%q' and name='%q' and "
      "isdeleted=0;",
      user(), parent_id, name));
}

LibraryStatus CatalogueDatabase::Add(std::string* id, const std::string& parent_id,
                                     const std::string& name, const std::string& readonly,
                                     const std::string& create_time) {
  // The reserved check comes after id generation, so a caller-supplied reserved id is refused too.
  if (id->empty()) *id = NewId();
  if (IsReservedId(*id)) return LibraryStatus::kNotAllowed;
  // Only writable catalogues placed somewhere other than directly under velCustom are checked
  // here; read-only ones are not checked.
  if (parent_id != "velCustom" && readonly == "False") {
    if (parent_id == "velRecycle" || parent_id == "velRecent" || parent_id == "velUnread")
      return LibraryStatus::kNotAllowed;
    if (!EntryExists(parent_id)) return LibraryStatus::kNoCatalogue;
    if (const LibraryStatus place = CheckUserCataloguePlace(parent_id);
        place != LibraryStatus::kDone)
      return place;
  }
  const std::string when = create_time.empty() ? NowText() : create_time;
  common::SqlBuffer sql;
  common::SqlQuery existing = db().execQuery(sql.format(
      "select name, parentid, type from vellums where uid='%q' and id = '%q';", user(), *id));
  if (existing.eof()) {
    // A new writable catalogue needs a non-empty name that no sibling of the same user already
    // uses.
    if (readonly == "False" && (name.empty() || NameCount(parent_id, name) > 0))
      return LibraryStatus::kNotAllowed;
    db().execDML(sql.format(
        "insert into vellums(uid, id, type, name, parentid, readonly, createTime) values('%q', "
        "'%q', 0, '%q','%q', '%q', '%q');",
        user(), *id, name, parent_id, readonly, when));
    return LibraryStatus::kDone;
  }
  // Only a catalogue row without a name is completed; a book's row never is.
  const bool unnamed = std::string_view(existing.getStringField(0)).empty() &&
                       existing.getIntField(2) == 0;
  // The read statement is finished before the same table is updated.
  existing.finalize();
  if (!unnamed) return LibraryStatus::kNotAllowed;
  db().execDML(sql.format(
      "update vellums set name='%q', parentId='%q', readonly='%q', createTime='%q' where "
      "uid='%q' and id='%q';",
      name, parent_id, readonly, when, user(), *id));
  return LibraryStatus::kDone;
}

LibraryStatus CatalogueDatabase::Rename(const std::string& id, const std::string& name) {
  common::SqlBuffer sql;
  common::SqlQuery row = db().execQuery(
      sql.format("select parentid from vellums  where uid='%q' and id='%q';", user(), id));
  if (row.eof()) return LibraryStatus::kNothingDone;
  const std::string parent_id = row.getStringField(0);
  row.finalize();
  if (IsReadOnlyCatalogue(id)) return LibraryStatus::kNotAllowed;
  // The entry counts against itself, so renaming to the name it already has gives kNameUsed.
  if (NameCount(parent_id, name) > 0) return LibraryStatus::kNameUsed;
  db().execDML(sql.format("update vellums set name='%q' where uid='%q' and id='%q'; ", name,
                          user(), id));
  return LibraryStatus::kDone;
}

LibraryStatus CatalogueDatabase::Modify(const std::string& id, const std::string& name,
                                        const std::string& parent_id,
                                        const std::string& create_time) {
  if (IsReadOnlyEntry(id)) return LibraryStatus::kNotAllowed;
  // An empty parent skips these checks and is written as an empty parentid.
  if (!parent_id.empty()) {
    if (IsReadOnlyCatalogue(parent_id)) return LibraryStatus::kNotAllowed;
    if (!EntryExists(parent_id)) return LibraryStatus::kNoCatalogue;
    if (IsSelfOrAncestor(id, parent_id)) return LibraryStatus::kNotAllowed;
  }
  common::SqlBuffer sql;
  db().execDML(sql.format(
      "update vellums set name='%q', parentid='%q', createTime='%q' where uid='%q' and id='%q'; ",
      name, parent_id, create_time.empty() ? NowText() : create_time, user(), id));
  return LibraryStatus::kDone;
}

// Both the entry and the target catalogue must be writable before the shared move runs.
LibraryStatus CatalogueDatabase::AddEntry(const std::string& id, const std::string& catalogue) {
  if (IsReadOnlyEntry(id) || IsReadOnlyCatalogue(catalogue)) return LibraryStatus::kNotAllowed;
  return LibraryDatabase::AddEntry(id, catalogue);
}

// The parent is joined only when it is a read-only catalogue of any user. The entry counts as
// read-only when it is itself a read-only catalogue, when it lies in such a parent, or when its
// parent is velSystem.
bool CatalogueDatabase::IsReadOnlyEntry(const std::string& id) {
  common::SqlBuffer sql;
  return db().execScalar(sql.format(
             "select count(*) from vellums as entry left join vellums as parent on parent.id = "
             "entry.parentid and parent.type=0 and parent.readonly='True' where entry.uid='%q' "
             "and entry.id='%q' and ((entry.type=0 and entry.readonly='True') or parent.id is "
             "not null or entry.parentid='velSystem');",
             user(), id)) > 0;
}

LibraryStatus CatalogueDatabase::DeleteEntry(const std::string& id) {
  if (IsReadOnlyEntry(id)) return LibraryStatus::kNotAllowed;
  common::SqlStatement children =
      db().compileStatement("select id, type from vellums where uid=? and parentId=?;");
  children.bind(1, user());
  // Gather the tree first (each catalogue once, however the rows loop), then
  // delete it children first.
  std::vector<std::string> catalogues = {id};
  std::vector<std::string> books;
  std::unordered_set<std::string> seen = {id};
  // Breadth first: `catalogues` grows while it is walked, so each catalogue's children are read in
  // turn. Type 0 rows are catalogues; other types are book entries.
  for (size_t i = 0; i < catalogues.size(); ++i) {
    children.bind(2, catalogues[i]);
    for (common::SqlQuery row = children.execQuery(); !row.eof(); row.nextRow()) {
      std::string child = row.getStringField(0);
      if (row.getIntField(1) != 0) {
        books.push_back(std::move(child));
      } else if (seen.insert(child).second) {
        catalogues.push_back(std::move(child));
      }
    }
  }
  common::SqlStatement delete_reading =
      db().compileStatement("delete from veluser where uid=? and id=?;");
  common::SqlStatement delete_entry =
      db().compileStatement("delete from vellums where uid=? and id=?;");
  delete_reading.bind(1, user());
  delete_entry.bind(1, user());
  // Each book loses the user's reading record and the user's entry; other users' rows stay.
  for (const std::string& book : books) {
    delete_reading.bind(2, book);
    delete_reading.execDML();
    delete_entry.bind(2, book);
    delete_entry.execDML();
  }
  // Deeper catalogues were appended later, so walking backwards deletes children before their
  // parents.
  for (auto it = catalogues.rbegin(); it != catalogues.rend(); ++it) {
    delete_entry.bind(2, *it);
    delete_entry.execDML();
  }
  return LibraryStatus::kDone;
}

}  // namespace library
