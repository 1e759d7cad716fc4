// SPDX-License-Identifier: MIT
// The text index of the book records: an SQLite FTS5 table of trigrams over
// bookinfo's text columns, which finds the few records that can hold a
// searched text instead of reading every record of the library.
//
// It lives in a file of its own beside the library (velshelf.sdb keeps only
// plain tables, so that every version of SQLite that earlier shelves and
// readers carry still opens it) and is attached to a library connection
// under the name "booktext". It never decides a search on its own: it only
// names candidates, and the search's own condition is applied to them.
//
// In step: every writer, whichever version, notes the keys of the records
// it changes in bookinfochanges (triggers in the library, see
// library_schema.h). The index holds every record not noted there as it is
// now; CatchUpTextIndex takes the noted ones in and empties the log, and a
// search treats the records still noted as candidates.
//
// Built in steps: a row of NULLs in the log asks for the whole index to be
// built again (a new or damaged index file, a bookinfo another program made
// again). Building is never part of opening the library: BuildTextIndexStep
// does it a batch of records at a time, each batch a short write transaction
// of its own, and keeps how far it got in the index file, so that an ended
// program's build goes on where it stopped. Until the last batch the index
// is not usable and searches read every record. TextIndexBuilder
// (text_index_builder.h) runs the steps on a thread of its own.
//
// Functions throw nothing. A connection belongs to one thread.
#ifndef VELLUM_LIBRARY_TEXT_INDEX_H_
#define VELLUM_LIBRARY_TEXT_INDEX_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "common/sql_database.h"

namespace library {

// Its tables: booktext.bookinfotext, the FTS5 table of bookinfo's text
// columns (plus id and language, unindexed); booktext.bookinfokeys, which
// record (id, language) each row of it (its rowid, "key") holds; and
// booktext.bookinfobuild, one row while a build is under way: the last
// bookinfo rowid it has taken in ("after").

// The index file that belongs with `library_file`: "velshelf.text.sdb" for
// "velshelf.sdb", in the same folder.
std::string TextIndexFile(const std::string& library_file);

// Attaches TextIndexFile(library_file) to `db`, creating its tables (and
// asking for a build) when they are missing, and catches it up when the log
// notes records. Never builds the index, so it takes milliseconds. True when
// the index is attached; false (and nothing attached) when the file cannot
// be made, SQLite lacks FTS5 or the library has no change log.
// REQUIRES: `db` opened `library_file`, is not in a transaction, and its
// schema was repaired (RepairSchema).
bool AttachTextIndex(common::SqlDatabase& db, const std::string& library_file);

// True when the index is attached to `db`.
bool HasTextIndex(common::SqlDatabase& db);
// True when searches on `db` may take candidates from the index: it is
// attached and holds every record the log does not note (no build is asked
// for or under way).
bool TextIndexUsable(common::SqlDatabase& db);

// True when the keys `candidates` selects (see CompileSearchCondition) are
// few enough that looking each record up beats reading all of them: a few
// hundredths of the library. Looking up costs tens of times more per record.
// REQUIRES: the index is attached to `db`.
bool FewCandidates(common::SqlDatabase& db, const std::string& candidates);

// Takes the records noted in the log into the index and empties the log of
// them, as part of the write transaction `db` is in (cheap when the log is
// empty). A request for a build stays in the log. Does nothing when the
// index is not attached. A failure leaves index and log as they were and the
// transaction going.
// REQUIRES: `db` is inside a write transaction.
void CatchUpTextIndex(common::SqlDatabase& db);

enum class BuildStepResult {
  kNothingToDo,  // the index is complete (or not attached)
  kMore,         // a batch was taken in; more follow
  kFinished,     // this step ended the build: the index is usable
  kFailed,       // a database error; nothing of the step was kept
};

// Runs one step of the build, if one is asked for or under way, in a write
// transaction of its own: starts it afresh when asked (emptying the index);
// or takes the next `records` records of bookinfo (in rowid order) in, and
// `records` more at a time until `work` has been spent in the transaction
// (zero: once); or, when none are left, catches the index up and ends the
// build. Records changed behind the build are noted in the log and caught
// up by whoever writes next, so the finished index equals one built at once.
// `held`, when given, receives how long the step held the library's write
// lock (from its begin to the end of its commit). `TEST_before_commit`, when
// given, runs inside the step's transaction just before it commits.
// REQUIRES: the index is attached to `db` (AttachTextIndex), `db` is not in a
// transaction, records >= 1.
BuildStepResult BuildTextIndexStep(common::SqlDatabase& db, size_t records,
                                   std::chrono::steady_clock::duration work = {},
                                   std::chrono::steady_clock::duration* held = nullptr,
                                   const std::function<void()>& TEST_before_commit = {});

}  // namespace library

#endif  // VELLUM_LIBRARY_TEXT_INDEX_H_
