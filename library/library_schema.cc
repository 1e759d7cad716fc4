// SPDX-License-Identifier: MIT
#include "library/library_schema.h"

#include <sqlite3.h>

#include <iterator>

namespace library {

const char kCreateBookInfoTable[] =
    "create TABLE bookinfo(id CHAR(32) NOT NULL, language VARCHAR(2) NOT NULL,seriestitle "
    "VARCHAR(20) NOT NULL,title VARCHAR(20) NOT NULL,volume INTEGER,author VARCHAR(10) ,country "
    "VARCHAR(20),issuer VARCHAR(20) ,translator VARCHAR(10) ,copyright VARCHAR(20) ,keywords "
    "VARCHAR(50) ,description VARCHAR(200)  ,PRIMARY KEY(id, language));";

const char kCreateVellumTable[] =
    "create TABLE vellum(id char(32) primary key, version char(4), defaultlang varchar(2), "
    "location varchar(500));";

const char kCreateVellumsTable[] =
    "create TABLE vellums(uid char(200) NOT NULL, id char(32) NOT NULL, type int NOT NULL, "
    "parentid char(32), name char(20), readonly char(5) NOT NULL DEFAULT 'True', isdeleted int "
    "NOT NULL DEFAULT 0, createTime char(20), PRIMARY KEY(uid, id)); create index itype on "
    "vellums(type);create index iparentid on vellums(parentid);create index iisdeleted on "
    "vellums(isdeleted);";

const char kCreateVelUserTable[] =
    "create TABLE veluser(uid char(200) NOT NULL, id char(32), isread int NOT NULL DEFAULT 0, "
    "ismyfavorite int NOT NULL DEFAULT 0, isdeleted NOT NULL DEFAULT 0, lastreadtime char(20), "
    "primary key(uid, id));";

namespace {

struct Table {
  const char* probe;
  const char* create;
};

// Counting at most one row tells whether the table is there as surely as
// counting all of them, without reading a large table on every open.
const Table kTables[] = {
    {"select count(*) from (select 1 from vellums LIMIT 1);", kCreateVellumsTable},
    {"select count(*) from (select 1 from vellum LIMIT 1);", kCreateVellumTable},
    {"select count(*) from (select 1 from bookinfo LIMIT 1);", kCreateBookInfoTable},
    {"select count(*) from (select 1 from veluser LIMIT 1);", kCreateVelUserTable},
};

// Indexes for the lookups by book id (the tables' keys begin with the user)
// and for walking each shelf in its listing order without sorting. Earlier
// versions keep them up to date like any index and never depend on them.
const char* const kLookupIndexes[] = {
    "create index if not exists ivellumsid on vellums(id, type, isdeleted);",
    "create index if not exists ivellumsparent on vellums(parentid, type, isdeleted, id, uid);",
    "create index if not exists ivellumsunread on "
    "vellums(uid, type, isdeleted, createTime desc, id);",
    "create index if not exists ivellumsdeleted on vellums(isdeleted, id);",
    "create index if not exists iveluserid on veluser(id);",
    "create index if not exists iveluserrecent on "
    "veluser(uid, isread, isdeleted, lastreadtime desc, id);",
    "create index if not exists ibookinfolanguage on bookinfo(language, id);",
};

// The log of changed records that keeps the text index (text_index.h) in
// step with bookinfo whoever writes it: plain triggers, which every version
// of SQLite runs, note the key of each record inserted, changed or removed.
// A row of NULLs asks for the whole index to be built again; it is written
// whenever the triggers had to be made, so a file that had none (an earlier
// version's, or one whose bookinfo was made again) gets its index rebuilt on
// open, once.
const char kCreateChangeLog[] = "create table bookinfochanges(id, language);";
const char* const kChangeTriggers[] = {
    "create trigger if not exists bookinfochangedinsert after insert on bookinfo begin insert into "
    "bookinfochanges values(new.id, new.language); end;",
    "create trigger if not exists bookinfochangedupdate after update on bookinfo begin insert into "
    "bookinfochanges values(old.id, old.language); insert into bookinfochanges values(new.id, "
    "new.language); end;",
    "create trigger if not exists bookinfochangeddelete after delete on bookinfo begin insert into "
    "bookinfochanges values(old.id, old.language); end;",
};

const char kCountAdditions[] =
    "select count(*) from sqlite_master where (type='index' and name in ('ivellumsid', "
    "'ivellumsparent', 'ivellumsunread', 'ivellumsdeleted', 'iveluserid', 'iveluserrecent', "
    "'ibookinfolanguage')) or (type='table' and name='bookinfochanges') or (type='trigger' and "
    "name in ('bookinfochangedinsert', 'bookinfochangedupdate', 'bookinfochangeddelete'));";
constexpr int kAdditions = static_cast<int>(std::size(kLookupIndexes) + 1 + std::size(kChangeTriggers));

// The tables and everything this version adds, as the file's own catalogue
// lists them, in one statement: every table a probe would find is listed
// under its name.
const char kCountSchemaEntries[] =
    "select count(*) from sqlite_master where (type='table' and name in ('vellums', 'vellum', "
    "'bookinfo', 'veluser', 'bookinfochanges')) or (type='index' and name in ('ivellumsid', "
    "'ivellumsparent', 'ivellumsunread', 'ivellumsdeleted', 'iveluserid', 'iveluserrecent', "
    "'ibookinfolanguage')) or (type='trigger' and name in ('bookinfochangedinsert', "
    "'bookinfochangedupdate', 'bookinfochangeddelete'));";

// True when everything RepairSchema would look for is there, so that it has
// nothing to do. Every operation opens the file, so this is the common case,
// and one statement (one read of the file) instead of five.
bool SchemaComplete(common::SqlDatabase& db) {
  try {
    return db.execScalar(kCountSchemaEntries) == static_cast<int>(std::size(kTables)) + kAdditions;
  } catch (const common::CppSQLite3Exception&) {
    return false;  // the table by table check below decides
  }
}

}  // namespace

void RepairSchema(common::SqlDatabase& db) {
  if (SchemaComplete(db)) return;
  for (const Table& table : kTables) {
    try {
      db.execScalar(table.probe);
    } catch (const common::CppSQLite3Exception& e) {
      if (e.errorCode() == SQLITE_NOTFOUND || e.errorCode() == SQLITE_ERROR) {
        try {
          db.execDML(table.create);
        } catch (const common::CppSQLite3Exception&) {
        }
      }
    }
  }
  try {
    // Checking first keeps the common case a read: "if not exists" alone
    // would still take the write lock on every open.
    if (db.execScalar(kCountAdditions) == kAdditions) return;
    db.execDML("begin immediate;");
    for (const char* index : kLookupIndexes) db.execDML(index);
    if (db.execScalar("select count(*) from sqlite_master where type='table' and "
                      "name='bookinfochanges';") == 0)
      db.execDML(kCreateChangeLog);
    // Without all of its triggers (a new log, or a bookinfo made again) the
    // log may have missed changes.
    if (db.execScalar("select count(*) from sqlite_master where type='trigger' and name in "
                      "('bookinfochangedinsert', 'bookinfochangedupdate', "
                      "'bookinfochangeddelete');") != static_cast<int>(std::size(kChangeTriggers))) {
      for (const char* trigger : kChangeTriggers) db.execDML(trigger);
      db.execDML("insert into bookinfochanges values(NULL, NULL);");
    }
    db.execDML("commit;");
  } catch (const common::CppSQLite3Exception&) {
    try {
      db.execDML("rollback;");
    } catch (const common::CppSQLite3Exception&) {
    }
  }
}

}  // namespace library
