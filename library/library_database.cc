// SPDX-License-Identifier: MIT
#include "library/library_database.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unordered_set>

#include <sqlite3.h>

#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/sql_buffer.h"
#include "library/library_schema.h"
#include "library/like_function.h"
#include "library/text_index.h"

namespace library {

namespace {

// Only ASCII a to z are changed, independent of locale; other bytes, UTF-8 ones included, stay as
// they are. For example, "ann" becomes "ANN".
std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

// The data folder tree is created on every call before the file name is joined. The result is
// converted to UTF-8 for SQLite.
std::string LibraryDatabase::FilePath() {
  const std::string folder = common::DataFolder();
  common::CreateFolderTree(folder);
  return common::AnsiToUtf8(common::JoinPath(folder, "velshelf.sdb"));
}

LibraryDatabase::LibraryDatabase(std::string_view user_id)
    : user_(UpperCase(user_id)),
      path_(FilePath()),
      owned_(std::make_unique<common::SqlDatabase>()),
      db_(owned_.get()) {
  // An empty name would make SQLite open a private temporary database, and
  // everything written would silently vanish.
  if (path_.empty()) throw common::CppSQLite3Exception(SQLITE_CANTOPEN, "unusable library path");
  // The owning constructor opens and prepares the file itself.
  OpenFile(*db_, path_);
}

void LibraryDatabase::OpenFile(common::SqlDatabase& db, const std::string& path) {
  db.open(path);
  // The schema is repaired before the text index is attached and LIKE replaced, as both work on
  // the repaired database.
  RepairSchema(db);
  AttachTextIndex(db, path);  // searches without it read every record
  UseFastLike(db);
}

// The borrowing constructor leaves path_ empty and opens or repairs nothing. The caller's
// connection must outlive this object.
LibraryDatabase::LibraryDatabase(std::string_view user_id, common::SqlDatabase& db)
    : user_(UpperCase(user_id)), db_(&db) {}

LibraryDatabase::~LibraryDatabase() = default;

// Only the user's own rows count, of any type; shared rows do not.
bool LibraryDatabase::EntryExists(const std::string& id) {
  common::SqlBuffer sql;
  return db_->execScalar(sql.format("select count(*) from vellums where uid='%q' and id='%q';",
                                    user_, id)) > 0;
}

// This is a plain string comparison, because reserved catalogues have no rows to look up.
bool LibraryDatabase::IsReservedId(std::string_view id) {
  return id == "velSystem" || id == "velCustom" || id == "velUnread" || id == "velRecent" ||
         id == "velRecycle";
}

// Any user's row counts here, but only catalogue rows (type 0).
bool LibraryDatabase::IsReadOnlyCatalogue(const std::string& id) {
  common::SqlBuffer sql;
  return db_->execScalar(sql.format(
             "select count(*) from vellums where id='%q' and type=0 and readonly='True';", id)) >
         0;
}

// Any row of non-zero type, of any user, marks the id as a book.
bool LibraryDatabase::IsBook(const std::string& id) {
  common::SqlBuffer sql;
  return db_->execScalar(
             sql.format("select count(*) from vellums where id='%q' and type<>0;", id)) > 0;
}

// The walk climbs from `id` through the user's rows. It ends at an empty parent, a missing row
// (such as a reserved id) or a repeated id, so cycles terminate. For example, with ancestor a and
// id a_child, the first step finds parent a and returns true.
bool LibraryDatabase::IsSelfOrAncestor(const std::string& ancestor, const std::string& id) {
  common::SqlStatement parent_of =
      db_->compileStatement("select parentid from vellums where uid=? and id=?;");
  parent_of.bind(1, user_);
  std::unordered_set<std::string> seen;
  for (std::string current = id; !current.empty() && seen.insert(current).second;) {
    if (current == ancestor) return true;
    parent_of.bind(2, current);
    common::SqlQuery row = parent_of.execQuery();
    current = row.eof() ? std::string() : row.getStringField(0);
  }
  return false;
}

// The user's rows and the shared rows are both restored, but only the user's veluser records.
LibraryStatus LibraryDatabase::RestoreAll() {
  common::SqlBuffer sql;
  db_->execDML(sql.format(
      "update vellums set isdeleted = 0 where (uid='%q' or uid='') and isdeleted =1;", user_));
  db_->execDML(
      sql.format("update veluser set isdeleted = 0 where uid='%q' and isdeleted =1;", user_));
  return LibraryStatus::kDone;
}

LibraryStatus LibraryDatabase::RestoreEntry(const std::string& id) {
  common::SqlBuffer sql;
  db_->execDML(sql.format(
      "update vellums set isdeleted = 0 where (uid='%q' or uid='') and id='%q';", user_, id));
  db_->execDML(
      sql.format("update veluser set isdeleted = 0 where uid='%q' and id='%q';", user_, id));
  return LibraryStatus::kDone;
}

// velCustom has no row, so it is accepted without a lookup. The cycle check runs before the
// update. The update matches only the user's own row and reports kDone even when none matched.
LibraryStatus LibraryDatabase::AddEntry(const std::string& id, const std::string& catalogue) {
  if (catalogue != "velCustom" && !EntryExists(catalogue)) return LibraryStatus::kNoCatalogue;
  if (IsSelfOrAncestor(id, catalogue)) return LibraryStatus::kNotAllowed;
  common::SqlBuffer sql;
  db_->execDML(sql.format("update vellums set parentid='%q' where uid='%q' and id='%q'; ",
                          catalogue, user_, id));
  return LibraryStatus::kDone;
}

std::string NowText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // std::localtime shares one result buffer across the process.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::tm* local = std::localtime(&now);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", local);
  return text;
}

WriteTransaction::WriteTransaction(common::SqlDatabase& db) : db_(db) {
  // An immediate begin takes the write lock at once, so concurrent writers wait here rather than
  // failing at their first write.
  db_.execDML("begin immediate;");
}

WriteTransaction::~WriteTransaction() {
  // A committed transaction has nothing to undo; otherwise everything since begin is rolled back.
  if (!open_) return;
  try {
    db_.execDML("rollback;");
  } catch (const common::CppSQLite3Exception&) {
    // A failed statement may already have ended the transaction.
  }
}

void WriteTransaction::Commit() {
  // The text index catches up inside the transaction, so its changes commit together with the
  // data. open_ is cleared only after commit succeeds, so a failed commit is still rolled back by
  // the destructor.
  CatchUpTextIndex(db_);
  db_.execDML("commit;");
  open_ = false;
}

}  // namespace library
