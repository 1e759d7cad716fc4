// SPDX-License-Identifier: MIT
#include "library/book_database.h"

#include <string_view>
#include <unordered_set>

#include "common/sql_buffer.h"
#include "common/xml_text_document.h"
#include "library/catalogue_database.h"

namespace library {

namespace {

// The decimal value of a volume text: digits after an optional sign, up to
// the first other character; 0 when there are none.
int VolumeNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 0x7FFFFFFF; ++i)
    value = value * 10 + (text[i] - '0');
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(negative ? -value : value);
}

// Inserts the header's bookinfo records in document order, stopping at the
// first language the book already has. `doc`'s parent is the header element.
void InsertBookInfos(common::SqlDatabase& db, common::XmlTextDocument& doc,
                     const std::string& book_id) {
  common::SqlBuffer sql;
  while (doc.NextElement("bookinfo")) {
    const std::string language = doc.Attribute("language");
    if (db.execScalar(sql.format("select count(*) from bookinfo where id='%q' and language='%q';",
                                 book_id, language)) > 0) {
      return;
    }
    // Looked up in the order containers write them, without going back.
    static const char* const kFields[] = {"seriestitle", "title",      "volume",   "author",
                                          "country",     "issuer",     "translator",
                                          "copyright",   "keywords",   "description"};
    std::string values[10];
    for (int i = 0; i < 10; ++i) {
      if (doc.NextChildElement(kFields[i])) values[i] = doc.ChildData();
    }
    const int volume = values[2].empty() ? 0 : VolumeNumber(values[2]);
    db.execDML(sql.format(
        "insert into bookinfo values('%q', '%q', '%q', '%q', %d, '%q', '%q', '%q', '%q', '%q', "
        "'%q', '%q');",
        book_id, language, values[0], values[1], volume, values[3], values[4], values[5],
        values[6], values[7], values[8], values[9]));
  }
}

}  // namespace

LibraryStatus BookDatabase::DeleteEntry(const std::string& book_id) {
  common::SqlBuffer sql;
  db().execDML(sql.format(
      "delete from veluser where uid='%q' and id='%q';delete from vellums where uid='%q' and "
      "id='%q';",
      user(), book_id, user(), book_id));
  return LibraryStatus::kDone;
}

LibraryStatus BookDatabase::AddEntry(const std::string& book_id, const std::string& catalogue) {
  common::SqlBuffer sql;
  if (catalogue != "velCustom" &&
      db().execScalar(sql.format(
          "select count(*) from vellums where id='%q' and readonly='True';", catalogue)) > 0) {
    return LibraryStatus::kNothingDone;
  }
  if (db().execScalar(sql.format("select count(*) from vellums where uid='%q' and id='%q';",
                                 user(), book_id)) == 0) {
    // Only a book the library knows gets an entry, and only in a catalogue
    // that is there.
    if (!IsBook(book_id)) return LibraryStatus::kNothingDone;
    if (catalogue != "velCustom" && !EntryExists(catalogue)) return LibraryStatus::kNoCatalogue;
    db().execDML(sql.format("insert into vellums(uid, id, type, parentid) values('%q', '%q', 1, '%q');",
                            user(), book_id, catalogue));
    return LibraryStatus::kDone;
  }
  return LibraryDatabase::AddEntry(book_id, catalogue);
}

LibraryStatus BookDatabase::Register(const std::string& header_xml, const std::string& catalogue_id,
                                     const std::string& catalogue_name) {
  common::XmlTextDocument doc;
  doc.SetText(header_xml);  // a flawed header is still read as far as it goes
  if (!doc.NextElement("archive")) return LibraryStatus::kNothingDone;
  const std::string book_id = doc.Attribute("id");
  // A container without an id would leave rows no one can address.
  if (book_id.empty()) return LibraryStatus::kNothingDone;
  const std::string version = doc.Attribute("version");
  const std::string default_language = doc.Attribute("DefaultLanguage");
  const std::string catalogue =
      catalogue_id.empty() ? doc.Attribute("DefaultCategoryID") : catalogue_id;
  if (catalogue.empty()) return LibraryStatus::kNoCatalogue;
  // A book is filed under a store category, never under a book (itself
  // included) or in place of a reserved catalogue.
  if (IsReservedId(catalogue) || catalogue == book_id || IsBook(catalogue))
    return LibraryStatus::kNotAllowed;

  const std::string now = NowText();
  if (!EntryExists(catalogue)) {
    CatalogueDatabase catalogues(user(), db());
    std::string id = catalogue;
    catalogues.Add(&id, "velSystem", catalogue_name, "True", now);
  }

  common::SqlBuffer sql;
  if (EntryExists(book_id)) {
    db().execDML(sql.format("update vellums set isdeleted=0, createTime='%q' where id='%q';",
                            now, book_id));
    db().execDML(sql.format("update veluser set isdeleted=0 where id='%q';", book_id));
  } else {
    db().execDML(sql.format(
        "insert into vellums(uid, id, type, parentid, createTime) values('%q','%q', 1, '%q', "
        "'%q');",
        user(), book_id, catalogue, now));
    db().execDML(sql.format("insert into vellum(id, version, defaultlang) values('%q','%q','%q');",
                            book_id, version, default_language));
  }

  if (doc.NextChildElement("header")) {
    doc.EnterElement();  // parent: archive, main: header
    doc.EnterElement();  // parent: header
    InsertBookInfos(db(), doc, book_id);
  }
  return LibraryStatus::kDone;
}

LibraryStatus BookDatabase::MarkRead(const std::string& book_id) {
  common::SqlBuffer sql;
  const std::string now = NowText();
  if (db().execScalar(sql.format("select count(*) from veluser where uid='%q' and id='%q';",
                                 user(), book_id)) == 0) {
    db().execDML(sql.format(
        "insert into veluser(uid, id, isread, ismyfavorite, isdeleted, lastreadtime) "
        "values('%q', '%q', 1, 0, 0, '%q');",
        user(), book_id, now));
  } else {
    db().execDML(sql.format(
        "update veluser set isread=1, lastreadtime='%q' where uid='%q' and id='%q';", now, user(),
        book_id));
  }
  return LibraryStatus::kDone;
}

void BookDatabase::DeleteCompletely(const std::string& book_id) {
  common::SqlBuffer sql;
  db().execDML(sql.format(
      "delete from bookinfo where id='%q';delete from vellum where id='%q';delete from veluser "
      "where id='%q';delete from vellums where id='%q';",
      book_id, book_id, book_id, book_id));
}

LibraryStatus BookDatabase::DeleteBook(const std::string& book_id,
                                       const std::string& catalogue_id) {
  common::SqlBuffer sql;
  if (catalogue_id == "velRecycle") {
    // Deleting for good is only for a book the user sees in the recycle bin:
    // a request naming any other book must not take it from every user.
    if (db().execScalar(sql.format("select count(*) from vellums where id='%q' and type<>0 and "
                                   "isdeleted=1 and (uid='%q' or uid='');",
                                   book_id, user())) == 0)
      return LibraryStatus::kNothingDone;
    DeleteCompletely(book_id);
    return LibraryStatus::kDone;
  }
  if (catalogue_id == "velCustom") return DeleteEntry(book_id);
  if (catalogue_id != "velSystem") {
    common::SqlTable table = db().getTable(
        sql.format("select readonly from vellums where type=0 and id='%q';", catalogue_id));
    // An unknown catalogue has no row to read, which fails the operation.
    const char* readonly = table.fieldValue(0);
    if (!readonly || std::string_view(readonly) != "True") return DeleteEntry(book_id);
  }
  db().execDML(sql.format("update vellums set isdeleted=1 where uid='' and id='%q';", book_id));
  return LibraryStatus::kDone;
}

LibraryStatus BookDatabase::Location(const std::string& book_id, std::string* location) {
  common::SqlBuffer sql;
  common::SqlQuery row =
      db().execQuery(sql.format("select location from vellum where id='%q';", book_id));
  if (row.eof()) return LibraryStatus::kNothingDone;
  *location = row.getStringField(0);
  return LibraryStatus::kDone;
}

LibraryStatus BookDatabase::AddLocation(const std::string& book_id, const std::string& path) {
  std::string location;
  if (Location(book_id, &location) == LibraryStatus::kNothingDone)
    return LibraryStatus::kNothingDone;
  std::string updated;
  if (location.empty()) {
    updated = path;
  } else {
    size_t start = 0;
    while (true) {
      const size_t comma = location.find(',', start);
      const std::string_view part =
          std::string_view(location).substr(start, comma == std::string::npos ? comma : comma - start);
      if (part == path) return LibraryStatus::kDone;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    updated = location + "," + path;
  }
  common::SqlBuffer sql;
  db().execDML(sql.format("update vellum set location='%q' where id='%q'", updated, book_id));
  return LibraryStatus::kDone;
}

LibraryStatus BookDatabase::EmptyRecycleBin(std::vector<std::string>* removed_ids) {
  common::SqlTable rows = db().getTable("select id, type from vellums where isdeleted=1;");
  // A book deleted by several users has several rows; it goes, and is listed, once.
  std::unordered_set<std::string> removed;
  for (int row = 0; row < rows.numRows(); ++row) {
    rows.setRow(row);
    if (rows.getIntField(1) == 0) continue;
    const std::string book_id = rows.getStringField(0);
    if (!removed.insert(book_id).second) continue;
    DeleteCompletely(book_id);
    removed_ids->push_back(book_id);
  }
  return LibraryStatus::kDone;
}

}  // namespace library
