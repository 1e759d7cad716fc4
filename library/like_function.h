// SPDX-License-Identifier: MIT
// A faster LIKE for library connections. A search reads every record of the
// library when its words are too short or too common for the text index, and
// SQLite's own LIKE, which decodes both texts a character at a time, then
// takes about as long as reading the records.
//
// The replacement gives exactly the results of SQLite's own two-argument LIKE
// (case folded for ASCII letters only, "%" and "_" as wildcards, NULL for a
// NULL operand). A pattern that is one run of text between a leading and a
// trailing "%" is searched for as bytes; every other pattern, and a text that
// is not valid UTF-8 under a pattern with other characters than ASCII, goes
// to SQLite's own matcher. LIKE with ESCAPE is left to SQLite.
#ifndef VELLUM_LIBRARY_LIKE_FUNCTION_H_
#define VELLUM_LIBRARY_LIKE_FUNCTION_H_

#include "common/sql_database.h"

namespace library {

// Makes LIKE on `db` use the replacement. Throws common::CppSQLite3Exception
// when SQLite refuses the function.
// REQUIRES: `db` is open.
void UseFastLike(common::SqlDatabase& db);

}  // namespace library

#endif  // VELLUM_LIBRARY_LIKE_FUNCTION_H_
