// SPDX-License-Identifier: MIT
#include "library/shelf_listing.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/sql_buffer.h"
#include "common/xml_text_document.h"
#include "library/book_info.h"
#include "library/listing_cache.h"
#include "library/search_condition.h"

namespace library {

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";

// Ends a read transaction however the listing leaves.
class ReadTransaction {
 public:
  explicit ReadTransaction(common::SqlDatabase& db) : db_(db) { db_.execDML("begin;"); }
  ~ReadTransaction() {
    try {
      db_.execDML("commit;");
    } catch (const common::CppSQLite3Exception&) {
    }
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  common::SqlDatabase& db_;
};

// The ids a query gives, held in one buffer and hashed for look-ups: the
// unread shelf asks about every book of the library.
class IdSet {
 public:
  explicit IdSet(common::SqlQuery rows) {
    for (; !rows.eof(); rows.nextRow()) {
      if (rows.fieldIsNull(0)) {
        has_null_ = true;
        continue;
      }
      const std::string_view id = rows.getStringField(0);
      buffer_.append(id);
      ends_.push_back(buffer_.size());
    }
    ids_.reserve(ends_.size());
    for (size_t i = 0, begin = 0; i < ends_.size(); begin = ends_[i++])
      ids_.insert(std::string_view(buffer_).substr(begin, ends_[i] - begin));
  }
  bool contains(std::string_view id) const { return ids_.count(id) != 0; }
  bool has_null() const { return has_null_; }

 private:
  std::string buffer_;
  std::vector<size_t> ends_;
  std::unordered_set<std::string_view> ids_;  // views into buffer_
  bool has_null_ = false;
};

// The rows of the unread shelf; see ShelfView::unread_by.
void ReadUnread(common::SqlDatabase& db, const ShelfView& view, ViewRows* rows) {
  common::SqlStatement read =
      db.compileStatement("select id from veluser where uid=? and isread=1;");
  read.bind(1, *view.unread_by);
  const IdSet read_ids(read.execQuery());
  // "not in" a list holding NULL is never true: the shelf is empty.
  if (read_ids.has_null()) return;
  common::SqlStatement records =
      db.compileStatement("select id from bookinfo where language=?;");
  records.bind(1, view.language);
  const IdSet with_record(records.execQuery());
  int count = 0;
  for (common::SqlQuery row = db.execQuery(
           "select id from vellums where uid='' and type=1 and isdeleted=0 order by createTime "
           "desc, id;");
       !row.eof(); row.nextRow()) {
    const std::string_view id = row.getStringField(0);
    if (!with_record.contains(id) || read_ids.contains(id)) continue;
    ++count;
    rows->Add(id);  // one shared entry per book: no repeats
  }
  rows->set_count(count);
}

std::shared_ptr<const ViewRows> ReadRows(common::SqlDatabase& db, const std::string& file,
                                         const ShelfView& view, ListingCache* cache) {
  // Reading the schema takes the read lock, which the transaction keeps, so
  // the stamp describes exactly what the queries below see.
  db.execScalar("select count(*) from sqlite_master;");
  const std::string stamp = db.fileChangeStamp();
  if (cache && !stamp.empty()) {
    if (auto rows = cache->Find(file, view.rows_sql, stamp)) return rows;
  }
  auto rows = std::make_shared<ViewRows>();
  if (view.unread_by) {
    ReadUnread(db, view, rows.get());
  } else {
    std::unordered_set<std::string> seen;
    seen.reserve(1024);
    int count = 0;
    for (common::SqlQuery row = db.execQuery(view.rows_sql.c_str()); !row.eof(); row.nextRow()) {
      ++count;
      const char* id = row.getStringField(0);
      if (seen.insert(id).second) rows->Add(id);
    }
    rows->set_count(count);
  }
  if (cache && !stamp.empty()) cache->Store(file, view.rows_sql, stamp, rows);
  return rows;
}

}  // namespace

ShelfView CatalogueView(const std::string& user, const std::string& catalogue_id,
                        const std::string& language) {
  common::SqlBuffer sql;
  ShelfView view;
  view.language = language;
  if (catalogue_id == "velUnread") {
    view.rows_sql = sql.format(
        "select bookinfo.id from vellums inner join bookinfo on vellums.id = bookinfo.id where "
        "vellums.uid='' and bookinfo.language='%q' and type=1 and isdeleted=0 and vellums.id not "
        "in (select id from veluser where uid='%q' and isread=1) order by vellums.createTime "
        "desc, vellums.id;",
        language, user);
    view.unread_by = user;
  } else if (catalogue_id == "velRecent") {
    view.rows_sql = sql.format(
        "select bookinfo.id from veluser inner join bookinfo on veluser.id = bookinfo.id where "
        "veluser.uid='%q' and bookinfo.language='%q' and isdeleted=0 and isread=1 order by "
        "lastreadtime desc, veluser.id;",
        user, language);
  } else if (catalogue_id == "velRecycle") {
    view.rows_sql = sql.format(
        "select bookinfo.id from vellums inner join bookinfo on vellums.id = bookinfo.id where "
        "bookinfo.language='%q' and isdeleted=1 order by vellums.id;",
        language);
  } else if (catalogue_id == "velCustom") {
    view.rows_sql = sql.format(
        "select bookinfo.id from vellums inner join bookinfo on vellums.id = bookinfo.id where "
        "vellums.uid='%q' and vellums.parentid = '%q' and bookinfo.language='%q' and type=1 and "
        "isdeleted=0 order by vellums.id;",
        user, catalogue_id, language);
  } else {
    view.rows_sql = sql.format(
        "select bookinfo.id from vellums inner join bookinfo on vellums.id = bookinfo.id where "
        "vellums.parentid = '%q' and bookinfo.language='%q' and type=1 and isdeleted=0 order by "
        "vellums.id;",
        catalogue_id, language);
  }
  return view;
}

std::optional<ShelfView> SearchView(const std::string& language, const std::string& condition,
                                    const std::string& order,
                                    const std::function<bool(const std::string&)>& narrow) {
  if (condition.empty() && order.empty()) return std::nullopt;
  std::optional<std::string> where;
  ConditionColumns columns;
  std::string candidates;
  if (!condition.empty() && !(where = CompileSearchCondition(condition, &columns, &candidates)))
    return std::nullopt;
  std::optional<std::string> order_by;
  if (!order.empty() && !(order_by = CompileSearchOrder(order))) return std::nullopt;
  common::SqlBuffer sql;
  ShelfView view;
  view.language = language;
  if (!candidates.empty() && narrow && narrow(candidates)) {
    // The index names the records that may match, and those changed since
    // it last took changes in; the condition below decides. Each id once,
    // so every record is joined exactly as often as in the plans below.
    view.rows_sql = "select bookinfo.id from (select k.id as id from (" + candidates +
                    ") as f cross join booktext.bookinfokeys as k on k.key = f.key where ";
    view.rows_sql += sql.format(
        "k.language='%q' union select id from main.bookinfochanges) as found cross join bookinfo "
        "on bookinfo.id = found.id cross join vellums on vellums.id = bookinfo.id where "
        "bookinfo.language='%q' and type=1 and isdeleted=0",
        language, language);
  } else if (columns.entries || (columns.owner && !columns.records)) {
    // A search that filters on the records reads them in one pass and looks
    // up the few entries that match, instead of looking up a record for
    // every entry of the library. The owner alone picks no few entries (the
    // shared ones are the whole library), so it does not change that; other
    // entry columns may, and so may the owner on its own, whose entries are
    // then read in their index's order.
    view.rows_sql = sql.format(
        "select bookinfo.id from vellums inner join bookinfo on vellums.id = bookinfo.id where "
        "bookinfo.language='%q' and type=1 and isdeleted=0",
        language);
  } else {
    view.rows_sql = sql.format(
        "select bookinfo.id from bookinfo not indexed cross join vellums on vellums.id = "
        "bookinfo.id where bookinfo.language='%q' and type=1 and isdeleted=0",
        language);
  }
  // The condition is bracketed so that an OR in it cannot reach past the
  // language and the recycle bin.
  if (where) view.rows_sql += " and (" + *where + ")";
  view.rows_sql += " order by ";
  if (order_by) view.rows_sql += *order_by + ", ";
  view.rows_sql += "bookinfo.id;";
  return view;
}

void WriteListing(common::SqlDatabase& db, const std::string& file, const ShelfView& view,
                  int page_size, int page, std::string* xml, ListingCache* cache) {
  ReadTransaction transaction(db);
  const std::shared_ptr<const ViewRows> rows = ReadRows(db, file, view, cache);
  const int count = rows->count();
  const int page_count = count / page_size + (count % page_size != 0 ? 1 : 0);

  common::XmlTextDocument doc;
  doc.SetText(kDeclaration);
  doc.AddElement("root");
  doc.EnterElement();
  doc.AddElement("searchinfo");
  doc.SetAttribute("count", count);
  doc.SetAttribute("pagecount", page_count);
  doc.SetAttribute("page", page);
  doc.AddElement("BookList");
  doc.EnterElement();
  if (count > 0 && page <= page_count) {
    const size_t first = static_cast<size_t>(page_size) * static_cast<size_t>(page - 1);
    const size_t last = std::min(rows->size(), first + static_cast<size_t>(page_size));
    try {
      common::SqlStatement record =
          db.compileStatement("select * from bookinfo where id=? and language=?;");
      record.bind(2, view.language);
      for (size_t i = first; i < last; ++i) {
        record.bind(1, rows->id(i));
        common::SqlQuery row = record.execQuery();
        if (!row.eof()) BookInfo::FromRow(row).AddTo(doc);
      }
    } catch (const common::CppSQLite3Exception&) {
      // The records written so far make the page.
    }
  }
  *xml = doc.Text();
}

}  // namespace library
