// SPDX-License-Identifier: MIT
// The tables of velshelf.sdb, created exactly as every version of the shelf
// has created them, and the lookup indexes and the change log of the text
// index (text_index.h) this version adds (see schema.md).
#ifndef VELLUM_LIBRARY_LIBRARY_SCHEMA_H_
#define VELLUM_LIBRARY_LIBRARY_SCHEMA_H_

#include "common/sql_database.h"

namespace library {

// Each is run as one execDML.
extern const char kCreateBookInfoTable[];
extern const char kCreateVellumTable[];
extern const char kCreateVellumsTable[];  // with its indexes itype, iparentid, iisdeleted
extern const char kCreateVelUserTable[];

// Looks at vellums, vellum, bookinfo and veluser in that order and creates
// any that is missing (a failed create is ignored, as is any other problem a
// table has). Then creates the lookup indexes, the change log and its
// triggers where missing, all in one transaction, ignoring failures such as
// a read-only file: they only make things faster (without a log, searches
// read every record). A file that has everything already is recognised with
// a single statement.
// REQUIRES: `db` is open and not inside a transaction.
void RepairSchema(common::SqlDatabase& db);

}  // namespace library

#endif  // VELLUM_LIBRARY_LIBRARY_SCHEMA_H_
