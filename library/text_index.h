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
// Functions throw nothing. A connection belongs to one thread.
#ifndef VELLUM_LIBRARY_TEXT_INDEX_H_
#define VELLUM_LIBRARY_TEXT_INDEX_H_

#include <string>

#include "common/sql_database.h"

namespace library {

// Its tables: booktext.bookinfotext, the FTS5 table of bookinfo's text
// columns (plus id and language, unindexed), and booktext.bookinfokeys, which
// record (id, language) each row of it (its rowid, "key") holds.

// The index file that belongs with `library_file`: "velshelf.text.sdb" for
// "velshelf.sdb", in the same folder.
std::string TextIndexFile(const std::string& library_file);

// Attaches TextIndexFile(library_file) to `db`, creating it when missing, and
// catches it up when the log holds records. True when searches on `db` may
// use the index; false (and nothing attached) when the file cannot be made,
// SQLite lacks FTS5 or the library has no change log.
// REQUIRES: `db` opened `library_file`, is not in a transaction, and its
// schema was repaired (RepairSchema).
bool AttachTextIndex(common::SqlDatabase& db, const std::string& library_file);

// True when the index is attached to `db`.
bool HasTextIndex(common::SqlDatabase& db);
// True when searches on `db` may take candidates from the index: it is
// attached and holds every record the log does not note (no rebuild is
// pending).
bool TextIndexUsable(common::SqlDatabase& db);

// True when the keys `candidates` selects (see CompileSearchCondition) are
// few enough that looking each record up beats reading all of them: a few
// hundredths of the library. Looking up costs tens of times more per record.
// REQUIRES: the index is attached to `db`.
bool FewCandidates(common::SqlDatabase& db, const std::string& candidates);

// Takes the records noted in the log into the index and empties the log, as
// part of the write transaction `db` is in (cheap when the log is empty).
// Does nothing when the index is not attached. A failure leaves index and
// log as they were and the transaction going.
// REQUIRES: `db` is inside a write transaction.
void CatchUpTextIndex(common::SqlDatabase& db);

}  // namespace library

#endif  // VELLUM_LIBRARY_TEXT_INDEX_H_
