// SPDX-License-Identifier: MIT
#include "library/text_index.h"

#include <algorithm>

#include "common/sql_buffer.h"

namespace library {

namespace {

// Case-insensitive trigrams (LIKE's own folding is ASCII only, a subset),
// diacritics kept: every LIKE match of at least three characters in a row
// is found.
const char kCreateTextTable[] =
    "create virtual table if not exists booktext.bookinfotext using fts5(id unindexed, language "
    "unindexed, seriestitle, title, author, country, issuer, translator, copyright, keywords, "
    "description, tokenize='trigram');";
// Which index row holds which record, so that a changed record's row is found
// without reading the index's content. Index rows take their key as rowid.
const char kCreateKeyTable[] =
    "create table if not exists booktext.bookinfokeys(key integer primary key, id, language, "
    "unique(id, language));";

// Records whose index rows go: those noted, or all of them.
const char kDropNoted[] =
    "delete from booktext.bookinfotext where rowid in (select k.key from main.bookinfochanges c "
    "join booktext.bookinfokeys k on k.id = c.id and k.language = c.language);"
    "delete from booktext.bookinfokeys where key in (select k.key from main.bookinfochanges c "
    "join booktext.bookinfokeys k on k.id = c.id and k.language = c.language);";
const char kDropAll[] = "delete from booktext.bookinfotext; delete from booktext.bookinfokeys;";
// Records that get new index rows (keys above every key kept): the noted
// ones that still exist, or every record.
const char kKeyNoted[] =
    "insert into booktext.bookinfokeys(id, language) select distinct b.id, b.language from "
    "main.bookinfochanges c join main.bookinfo b on b.id = c.id and b.language = c.language;";
const char kKeyAll[] =
    "insert into booktext.bookinfokeys(id, language) select id, language from main.bookinfo;";
constexpr char kIndexNewKeys[] =
    "insert into booktext.bookinfotext(rowid, id, language, seriestitle, title, author, country, "
    "issuer, translator, copyright, keywords, description) select k.key, b.id, b.language, "
    "b.seriestitle, b.title, b.author, b.country, b.issuer, b.translator, b.copyright, "
    "b.keywords, b.description from booktext.bookinfokeys k join main.bookinfo b on b.id = k.id "
    "and b.language = k.language where k.key > %d;";

// See FewCandidates; the keys count the records of every language.
constexpr int kFewCandidatesShare = 25;
constexpr int kFewCandidatesAtLeast = 200;

bool LogHoldsRecords(common::SqlDatabase& db) {
  return db.execScalar("select exists(select 1 from main.bookinfochanges);") != 0;
}

void Detach(common::SqlDatabase& db) {
  try {
    db.execDML("detach database booktext;");
  } catch (const common::CppSQLite3Exception&) {
  }
}

void Rollback(common::SqlDatabase& db) {
  try {
    db.execDML("rollback;");
  } catch (const common::CppSQLite3Exception&) {
  }
}

}  // namespace

std::string TextIndexFile(const std::string& library_file) {
  const size_t dot = library_file.rfind('.');
  const size_t slash = library_file.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return library_file + ".text";
  return library_file.substr(0, dot) + ".text" + library_file.substr(dot);
}

bool HasTextIndex(common::SqlDatabase& db) {
  try {
    return db.execScalar("select count(*) from pragma_database_list where name='booktext';") != 0;
  } catch (const common::CppSQLite3Exception&) {
    return false;
  }
}

bool FewCandidates(common::SqlDatabase& db, const std::string& candidates) {
  try {
    const int records = db.execScalar("select coalesce(max(key), 0) from booktext.bookinfokeys;");
    const int limit = std::max(kFewCandidatesAtLeast, records / kFewCandidatesShare);
    common::SqlBuffer sql;
    const std::string count =
        "select count(*) from (select 1 from (" + candidates + ") " +
        sql.format("limit %d);", limit + 1);
    return db.execScalar(count.c_str()) <= limit;
  } catch (const common::CppSQLite3Exception&) {
    return false;
  }
}

bool TextIndexUsable(common::SqlDatabase& db) {
  try {
    return HasTextIndex(db) &&
           db.execScalar("select not exists(select 1 from main.bookinfochanges where id is null "
                         "or language is null);") != 0;
  } catch (const common::CppSQLite3Exception&) {
    return false;
  }
}

bool AttachTextIndex(common::SqlDatabase& db, const std::string& library_file) {
  try {
    if (db.execScalar("select count(*) from sqlite_master where type='table' and "
                      "name='bookinfochanges';") == 0)
      return false;
    common::SqlBuffer sql;
    db.execDML(sql.format("attach database %Q as booktext;", TextIndexFile(library_file)));
  } catch (const common::CppSQLite3Exception&) {
    return false;
  }
  try {
    if (db.execScalar("select count(*) from booktext.sqlite_master where name in "
                      "('bookinfotext', 'bookinfokeys');") != 2) {
      // A new (or damaged) index file is built from scratch.
      db.execDML("begin immediate;");
      db.execDML(kCreateTextTable);
      db.execDML(kCreateKeyTable);
      db.execDML("insert into main.bookinfochanges values(NULL, NULL);");
      CatchUpTextIndex(db);
      db.execDML("commit;");
    } else if (LogHoldsRecords(db)) {
      // Records another program changed.
      db.execDML("begin immediate;");
      CatchUpTextIndex(db);
      db.execDML("commit;");
    }
    // Every check is made after a read of the index's own tables, so a
    // file that is not a database, or lacks FTS5, fails here.
    db.execScalar("select count(*) from booktext.bookinfotext where rowid = 0;");
    return true;
  } catch (const common::CppSQLite3Exception&) {
    Rollback(db);
    Detach(db);
    return false;
  }
}

void CatchUpTextIndex(common::SqlDatabase& db) {
  try {
    if (!LogHoldsRecords(db) || !HasTextIndex(db)) return;
    db.execDML("savepoint textindex;");
  } catch (const common::CppSQLite3Exception&) {
    return;
  }
  try {
    const bool all = db.execScalar("select exists(select 1 from main.bookinfochanges where id is "
                                   "null or language is null);") != 0;
    db.execDML(all ? kDropAll : kDropNoted);
    const int last_key = db.execScalar("select coalesce(max(key), 0) from booktext.bookinfokeys;");
    db.execDML(all ? kKeyAll : kKeyNoted);
    common::SqlBuffer sql;
    db.execDML(sql.format(kIndexNewKeys, last_key));
    if (all) db.execDML("insert into booktext.bookinfotext(bookinfotext) values('optimize');");
    db.execDML("delete from main.bookinfochanges;");
    db.execDML("release textindex;");
  } catch (const common::CppSQLite3Exception&) {
    try {
      db.execDML("rollback to textindex; release textindex;");
    } catch (const common::CppSQLite3Exception&) {
    }
  }
}

}  // namespace library
