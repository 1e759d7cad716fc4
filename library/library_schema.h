// SPDX-License-Identifier: MIT
// The tables of velshelf.sdb, created exactly as every version of the shelf
// has created them, and the lookup indexes this version adds (see schema.md).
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
// table has). Then creates the lookup indexes that are missing, ignoring
// failures such as a read-only file: they only make things faster. A file
// that has everything already is recognised with a single statement.
// REQUIRES: `db` is open and not inside a transaction.
void RepairSchema(common::SqlDatabase& db);

}  // namespace library

#endif  // VELLUM_LIBRARY_LIBRARY_SCHEMA_H_
