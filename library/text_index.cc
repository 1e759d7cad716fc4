// SPDX-License-Identifier: MIT
#include "library/text_index.h"

#include <algorithm>
#include <cstdint>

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

// How far a build under way has got: the last bookinfo rowid it took in.
const char kCreateBuildTable[] =
    "create table if not exists booktext.bookinfobuild(after integer);";
// A build starts below every rowid there can be.
const char kStartBuild[] =
    "insert into booktext.bookinfobuild values(-9223372036854775808);";

// Index rows of the records noted in the log go.
const char kDropNoted[] =
    "delete from booktext.bookinfotext where rowid in (select k.key from main.bookinfochanges c "
    "join booktext.bookinfokeys k on k.id = c.id and k.language = c.language);"
    "delete from booktext.bookinfokeys where key in (select k.key from main.bookinfochanges c "
    "join booktext.bookinfokeys k on k.id = c.id and k.language = c.language);";
// Records that get new index rows (keys above every key kept): the noted
// ones that still exist, or a build's next batch of records, without those
// a writer took in ahead of it.
const char kKeyNoted[] =
    "insert into booktext.bookinfokeys(id, language) select distinct b.id, b.language from "
    "main.bookinfochanges c join main.bookinfo b on b.id = c.id and b.language = c.language;";
constexpr char kKeyBatch[] =
    "insert or ignore into booktext.bookinfokeys(id, language) select id, language from "
    "main.bookinfo where rowid > %lld and rowid <= %lld order by rowid;";
constexpr char kIndexNewKeys[] =
    "insert into booktext.bookinfotext(rowid, id, language, seriestitle, title, author, country, "
    "issuer, translator, copyright, keywords, description) select k.key, b.id, b.language, "
    "b.seriestitle, b.title, b.author, b.country, b.issuer, b.translator, b.copyright, "
    "b.keywords, b.description from booktext.bookinfokeys k join main.bookinfo b on b.id = k.id "
    "and b.language = k.language where k.key > %d;";
constexpr char kBatchEnd[] =
    "select max(rowid) from (select rowid from main.bookinfo where rowid > %lld order by rowid "
    "limit %lld);";

// See FewCandidates; the keys count the records of every language.
constexpr int kFewCandidatesShare = 25;
constexpr int kFewCandidatesAtLeast = 200;

// Records noted (a request for a build is not a record).
bool LogNotesRecords(common::SqlDatabase& db) {
  return db.execScalar("select exists(select 1 from main.bookinfochanges where id is not null "
                       "and language is not null);") != 0;
}

bool BuildAskedFor(common::SqlDatabase& db) {
  return db.execScalar("select exists(select 1 from main.bookinfochanges where id is null or "
                       "language is null);") != 0;
}

// Adds every record's index rows from nothing: the whole index is made again
// (dropping is far quicker than deleting a large index row by row), and the
// log's notes go, since every record is read anew.
void RestartBuild(common::SqlDatabase& db) {
  db.execDML("drop table if exists booktext.bookinfotext;"
             "drop table if exists booktext.bookinfokeys;");
  db.execDML(kCreateTextTable);
  db.execDML(kCreateKeyTable);
  db.execDML(kCreateBuildTable);
  db.execDML("delete from booktext.bookinfobuild;");
  db.execDML(kStartBuild);
  db.execDML("delete from main.bookinfochanges;");
}

// Takes the records after rowid `after` up to `last` in; records a writer
// took in ahead of the build keep their rows.
void TakeInBatch(common::SqlDatabase& db, int64_t after, int64_t last) {
  const int last_key = db.execScalar("select coalesce(max(key), 0) from booktext.bookinfokeys;");
  common::SqlBuffer sql;
  db.execDML(sql.format(kKeyBatch, static_cast<long long>(after), static_cast<long long>(last)));
  db.execDML(sql.format(kIndexNewKeys, last_key));
  db.execDML(sql.format("update booktext.bookinfobuild set after = %lld;",
                        static_cast<long long>(last)));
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
    return HasTextIndex(db) && !BuildAskedFor(db) &&
           db.execScalar("select not exists(select 1 from booktext.bookinfobuild);") != 0;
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
                      "('bookinfotext', 'bookinfokeys', 'bookinfobuild');") != 3) {
      // A new (or damaged) index file gets its tables now and is built in
      // the background.
      db.execDML("begin immediate;");
      db.execDML(kCreateTextTable);
      db.execDML(kCreateKeyTable);
      db.execDML(kCreateBuildTable);
      db.execDML("insert into main.bookinfochanges values(NULL, NULL);");
      db.execDML("commit;");
    } else if (LogNotesRecords(db)) {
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
    if (!HasTextIndex(db) || !LogNotesRecords(db)) return;
    db.execDML("savepoint textindex;");
  } catch (const common::CppSQLite3Exception&) {
    return;
  }
  try {
    db.execDML(kDropNoted);
    const int last_key = db.execScalar("select coalesce(max(key), 0) from booktext.bookinfokeys;");
    db.execDML(kKeyNoted);
    common::SqlBuffer sql;
    db.execDML(sql.format(kIndexNewKeys, last_key));
    db.execDML("delete from main.bookinfochanges where id is not null and language is not null;");
    db.execDML("release textindex;");
  } catch (const common::CppSQLite3Exception&) {
    try {
      db.execDML("rollback to textindex; release textindex;");
    } catch (const common::CppSQLite3Exception&) {
    }
  }
}

BuildStepResult BuildTextIndexStep(common::SqlDatabase& db, size_t records,
                                   std::chrono::steady_clock::duration work,
                                   std::chrono::steady_clock::duration* held,
                                   const std::function<void()>& TEST_before_commit) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point locked;
  // The lock is held from the begin to the end of the commit or rollback.
  const auto note_held = [&] {
    if (held) *held = Clock::now() - locked;
  };
  try {
    db.execDML("begin immediate;");
    locked = Clock::now();
    BuildStepResult result = BuildStepResult::kMore;
    if (BuildAskedFor(db)) {
      RestartBuild(db);
    } else {
      common::SqlQuery build = db.execQuery("select after from booktext.bookinfobuild;");
      if (build.eof()) {
        db.execDML("commit;");
        note_held();
        return BuildStepResult::kNothingToDo;
      }
      int64_t after = build.getInt64Field(0);
      build.finalize();
      for (bool first = true;; first = false) {
        common::SqlBuffer sql;
        common::SqlQuery end = db.execQuery(
            sql.format(kBatchEnd, static_cast<long long>(after), static_cast<long long>(records)));
        if (end.fieldIsNull(0)) {
          end.finalize();
          if (!first) break;  // the next step ends the build
          // Records other programs changed since the last writer caught up.
          // (Records still noted when that fails are candidates of every
          // search, as always.)
          CatchUpTextIndex(db);
          db.execDML("delete from booktext.bookinfobuild;");
          result = BuildStepResult::kFinished;
          break;
        }
        const int64_t last = end.getInt64Field(0);
        end.finalize();
        TakeInBatch(db, after, last);
        after = last;
        if (Clock::now() - locked >= work) break;
      }
    }
    if (TEST_before_commit) TEST_before_commit();
    db.execDML("commit;");
    note_held();
    return result;
  } catch (const common::CppSQLite3Exception&) {
    Rollback(db);
    if (locked != Clock::time_point()) note_held();
    return BuildStepResult::kFailed;
  }
}

}  // namespace library
