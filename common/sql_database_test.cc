// SPDX-License-Identifier: MIT
#include "common/sql_database.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "common/sql_buffer.h"
#include "platform/testing/scoped_home.h"

namespace common {
namespace {

// These checks pin every wrapper type as non-copyable at compile time, so an accidental copy of a
// handle owner fails the build.
static_assert(!std::is_copy_constructible_v<SqlQuery> && std::is_move_constructible_v<SqlQuery>);
static_assert(!std::is_copy_assignable_v<SqlTable> && std::is_move_assignable_v<SqlTable>);
static_assert(!std::is_copy_constructible_v<SqlStatement>);
static_assert(!std::is_copy_constructible_v<SqlDatabase>);

// Runs `body` and returns the exception it throws; fails the test if none.
template <typename Body>
CppSQLite3Exception Thrown(Body body) {
  // The caught exception is returned by value. If the body does not throw, ADD_FAILURE records a
  // non-fatal failure and a placeholder with code 0 is returned, so the test goes on.
  try {
    body();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no CppSQLite3Exception";
  return CppSQLite3Exception(0, "none");
}

class SqlDatabaseTest : public ::testing::Test {
 protected:
  // Each test gets a new file in its own temporary home. Row 3's name '12abc' is what the
  // decimal-prefix tests read, and row 2's NULL is what the null tests read.
  void SetUp() override {
    db_.open(home_.path() + "test.sdb");
    db_.execDML("create table t(id integer, name text);"
                "insert into t values(1, 'one');"
                "insert into t values(2, NULL);"
                "insert into t values(3, '12abc');");
  }
  // home_ is declared before db_, so db_ is destroyed first and closes the file while the folder
  // still exists.
  platform::testing::ScopedHome home_;
  SqlDatabase db_;
};

// Messages take the form "NAME[code]: text". Codes not in the name table, such as 26 and -1, print
// as UNKNOWN_ERROR, and 1000 is the wrapper's own error.
TEST(CppSQLite3ExceptionTest, NamesEveryCode) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {0, "SQLITE_OK[0]: t"},          {1, "SQLITE_ERROR[1]: t"},
      {5, "SQLITE_BUSY[5]: t"},        {12, "SQLITE_NOTFOUND[12]: t"},
      {14, "SQLITE_CANTOPEN[14]: t"},  {19, "SQLITE_CONSTRAINT[19]: t"},
      {25, "SQLITE_RANGE[25]: t"},     {26, "UNKNOWN_ERROR[26]: t"},
      {100, "SQLITE_ROW[100]: t"},     {101, "SQLITE_DONE[101]: t"},
      {1000, "CPPSQLITE_ERROR[1000]: t"}, {-1, "UNKNOWN_ERROR[-1]: t"},
  };
  for (const auto& c : cases) {
    CppSQLite3Exception e(c.code, "t");
    EXPECT_EQ(e.errorCode(), c.code);
    EXPECT_STREQ(e.errorMessage(), c.message);
  }
  // A null message leaves nothing after the colon.
  EXPECT_STREQ(CppSQLite3Exception(1, nullptr).errorMessage(), "SQLITE_ERROR[1]: ");
  CppSQLite3Exception original(7, "copied");
  CppSQLite3Exception copy = original;
  EXPECT_STREQ(copy.what(), "SQLITE_NOMEM[7]: copied");
}

TEST(SqlDatabaseClosedTest, EveryOperationNeedsAnOpenConnection) {
  SqlDatabase db;
  // 1000 is kCppSqliteError, raised by CheckDatabase before SQLite is called.
  const auto check = [](CppSQLite3Exception e) {
    EXPECT_EQ(e.errorCode(), 1000);
    EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
  };
  check(Thrown([&] { db.execDML("select 1;"); }));
  check(Thrown([&] { db.execQuery("select 1;"); }));
  check(Thrown([&] { db.execScalar("select 1;"); }));
  check(Thrown([&] { db.getTable("select 1;"); }));
  check(Thrown([&] { db.compileStatement("select 1;"); }));
  // close() checks db_ first, so this does nothing.
  db.close();  // closing a closed connection is harmless
}

TEST(SqlDatabaseClosedTest, OpenFailureCarriesSqliteCode) {
  platform::testing::ScopedHome home;
  SqlDatabase db;
  // A folder cannot be opened as a database file.
  CppSQLite3Exception e = Thrown([&] { db.open(home.path()); });
  EXPECT_EQ(e.errorCode(), 14);
  EXPECT_STREQ(e.errorMessage(), "SQLITE_CANTOPEN[14]: unable to open database file");
  EXPECT_FALSE(db.isOpen());
}

TEST_F(SqlDatabaseTest, ErrorsCarryCodeAndText) {
  // A syntax error in execDML carries sqlite3_exec's own message.
  CppSQLite3Exception e = Thrown([&] { db_.execDML("selec 1;"); });
  EXPECT_EQ(e.errorCode(), 1);
  EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: near \"selec\": syntax error");

  // A statement that does not compile reports no text of its own.
  e = Thrown([&] { db_.execQuery("select nothing from nowhere;"); });
  EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: ");

  // No matching row means eof, and so does a statement that returns no rows at all (the create
  // below).
  e = Thrown([&] { db_.execScalar("select id from t where id = 99;"); });
  EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Invalid scalar query");
  e = Thrown([&] { db_.execScalar("create table u(x);"); });
  EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Invalid scalar query");
  // Comment-only SQL prepares to a null statement and fails inside Compile.
  e = Thrown([&] { db_.execScalar("-- only a comment"); });
  EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

  e = Thrown([&] { db_.getTable("select * from missing;"); });
  EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: no such table: missing");

  // A run-time failure in the first step: the statement is released and the
  // connection's message is given.
  db_.execDML("create table c(x unique); insert into c values(1);");
  e = Thrown([&] { db_.execQuery("insert into c values(1) returning x;"); });
  EXPECT_EQ(e.errorCode(), 19);
  EXPECT_STREQ(e.errorMessage(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: c.x");
}

TEST_F(SqlDatabaseTest, ExecDmlRunsEveryStatementAndCountsTheLast) {
  // The first update changes 1 row and the second all 3; only the last count, 3, is returned.
  EXPECT_EQ(db_.execDML("update t set name='x' where id=1; update t set name='y';"), 3);
  EXPECT_EQ(db_.execScalar("select count(*) from t where name='y';"), 3);
  // A failure after the first statement keeps what ran before it.
  Thrown([&] { db_.execDML("delete from t where id=1; delete from missing;"); });
  EXPECT_EQ(db_.execScalar("select count(*) from t;"), 2);
}

TEST_F(SqlDatabaseTest, ScalarReadsDecimalText) {
  EXPECT_EQ(db_.execScalar("select count(*) from t;"), 3);
  // The leading digits of '12abc' give 12, 'one' and NULL give 0, and 99999999999 clamps to
  // INT_MAX, 2147483647.
  EXPECT_EQ(db_.execScalar("select name from t where id=3;"), 12);
  EXPECT_EQ(db_.execScalar("select name from t where id=1;"), 0);
  EXPECT_EQ(db_.execScalar("select name from t where id=2;"), 0);
  EXPECT_EQ(db_.execScalar("select 99999999999;"), 2147483647);
  EXPECT_EQ(db_.execScalar("select -5;"), -5);
}

TEST_F(SqlDatabaseTest, TableGivesRowsAndChecksIndexes) {
  // A new table starts on row 0.
  SqlTable table = db_.getTable("select id, name from t order by id;");
  ASSERT_EQ(table.numRows(), 3);
  ASSERT_EQ(table.numFields(), 2);
  EXPECT_STREQ(table.fieldName(1), "name");
  EXPECT_STREQ(table.fieldValue(1), "one");
  table.setRow(1);
  // A NULL field is a null pointer, and the getters with a default return that default instead.
  EXPECT_EQ(table.fieldValue(1), nullptr);
  EXPECT_TRUE(table.fieldIsNull(1));
  EXPECT_EQ(table.getIntField(1, -4), -4);
  EXPECT_STREQ(table.getStringField(1, "dflt"), "dflt");
  table.setRow(2);
  EXPECT_EQ(table.getIntField(0), 3);
  EXPECT_EQ(table.getIntField(1), 12);

  // Valid rows are 0 to 2 here; 3 and -1 are both rejected.
  EXPECT_STREQ(Thrown([&] { table.setRow(3); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid row index requested");
  EXPECT_STREQ(Thrown([&] { table.setRow(-1); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid row index requested");
  EXPECT_STREQ(Thrown([&] { table.fieldValue(2); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid field index requested");

  // With no rows, row 0 is rejected, and so is reading a field.
  SqlTable empty = db_.getTable("select id from t where id=0;");
  EXPECT_EQ(empty.numRows(), 0);
  EXPECT_STREQ(Thrown([&] { empty.setRow(0); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid row index requested");
  EXPECT_STREQ(Thrown([&] { empty.fieldValue(0); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid field index requested");
}

TEST_F(SqlDatabaseTest, MovingATableHandsTheResultOver) {
  SqlTable first = db_.getTable("select id from t;");
  // A default-constructed table has no result, so even numRows() throws.
  SqlTable second;
  EXPECT_STREQ(Thrown([&] { second.numRows(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Results pointer");
  second = std::move(first);
  EXPECT_EQ(second.numRows(), 3);
  EXPECT_STREQ(Thrown([&] { first.numRows(); }).errorMessage(),  // NOLINT(bugprone-use-after-move)
               "CPPSQLITE_ERROR[1000]: Null Results pointer");
  // Move-assigning a new result releases the previous one.
  second = db_.getTable("select id from t where id=1;");  // the old result is released
  EXPECT_EQ(second.numRows(), 1);
}

TEST_F(SqlDatabaseTest, QueryStepsRowsAndMovesOnce) {
  SqlQuery query = db_.execQuery("select id, name from t order by id;");
  int rows = 0;
  // Once past the last row, reading any field fails.
  for (; !query.eof(); query.nextRow()) ++rows;
  EXPECT_EQ(rows, 3);
  EXPECT_STREQ(Thrown([&] { query.fieldValue(0); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid field index requested");

  SqlQuery moved = db_.execQuery("select name from t where id=2;");
  // The moved-from query keeps a null statement, so every call on it throws.
  SqlQuery holder = std::move(moved);
  EXPECT_TRUE(holder.fieldIsNull(0));
  EXPECT_STREQ(holder.getStringField(0, "none"), "none");
  EXPECT_STREQ(Thrown([&] { moved.eof(); }).errorMessage(),  // NOLINT(bugprone-use-after-move)
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  holder.finalize();
  EXPECT_STREQ(Thrown([&] { holder.nextRow(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(SqlDatabaseTest, StatementBindsValuesAndRunsAgain) {
  SqlStatement insert = db_.compileStatement("insert into t values(?, ?);");
  // Quotes, a comment marker and format directives are stored as written, because bound parameters
  // never pass through the SQL text.
  const char* hostile[] = {"1=1; drop table t", "O'Brien", "\"quoted\" -- x", "%s%q"};
  int id = 10;
  for (const char* text : hostile) {
    insert.bind(1, id++);
    insert.bind(2, text);
    EXPECT_EQ(insert.execDML(), 1);
  }
  // 2^40 = 1099511627776 does not fit in an int, so this exercises the 64-bit bind, read back by
  // getInt64Field.
  insert.bind(1, int64_t{1} << 40);
  insert.bindNull(2);
  insert.execDML();

  SqlStatement select = db_.compileStatement("select name, id from t where id >= ? order by id;");
  select.bind(1, 10);
  int index = 0;
  // Rows 10 to 13 hold the hostile texts in order, and the fifth row is the 2^40 id.
  for (SqlQuery rows = select.execQuery(); !rows.eof(); rows.nextRow(), ++index) {
    if (index < 4) EXPECT_STREQ(rows.fieldValue(0), hostile[index]);
    else EXPECT_EQ(rows.getInt64Field(1), int64_t{1} << 40);
  }
  EXPECT_EQ(index, 5);
  // The statement runs again with the bindings it keeps.
  EXPECT_EQ(select.execQuery().getIntField(1), 10);

  // The statement has one parameter, so index 2 fails with SQLITE_RANGE (25).
  EXPECT_EQ(Thrown([&] { select.bind(2, 1); }).errorCode(), 25);
  db_.execDML("create table c(x unique);");
  SqlStatement unique = db_.compileStatement("insert into c values(?);");
  unique.bind(1, 5);
  unique.execDML();
  // Binding 5 is still in place, so the second run violates UNIQUE.
  CppSQLite3Exception e = Thrown([&] { unique.execDML(); });
  EXPECT_STREQ(e.errorMessage(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: c.x");
  // After reset() the parameter is NULL, and UNIQUE allows several NULLs, so one row is inserted.
  unique.reset();  // bindings cleared: NULL is not a duplicate
  EXPECT_EQ(unique.execDML(), 1);

  SqlStatement gone = std::move(unique);
  EXPECT_STREQ(Thrown([&] { unique.execDML(); }).errorMessage(),  // NOLINT(bugprone-use-after-move)
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(SqlDatabaseTest, QuotedValuesNeverChangeTheStatement) {
  SqlBuffer sql;
  const char* hostile = "x'); drop table t; --";
  // %q doubles the quote, so the whole text lands as one name and table t survives, giving 4 rows.
  db_.execDML(sql.format("insert into t values(9, '%q');", hostile));
  EXPECT_EQ(db_.execScalar(sql.format("select count(*) from t where name='%q';", hostile)), 1);
  EXPECT_EQ(db_.execScalar("select count(*) from t;"), 4);
}

TEST_F(SqlDatabaseTest, ChangeStampMovesWithEveryWriteOfAnyConnection) {
  SqlDatabase other;
  other.open(home_.path() + "test.sdb");
  // fileChangeStamp needs an open read transaction; begin alone is deferred, so the select
  // acquires the read lock before the stamp is taken.
  const auto stamp = [&] {
    db_.execDML("begin;");
    db_.execScalar("select count(*) from t;");
    std::string value = db_.fileChangeStamp();
    db_.execDML("commit;");
    return value;
  };
  const std::string first = stamp();
  ASSERT_EQ(first.size(), 16u);
  // No write in between leaves the stamp unchanged.
  EXPECT_EQ(stamp(), first);
  // A commit on another connection changes the header counters.
  other.execDML("update t set name='z' where id=1;");
  const std::string second = stamp();
  EXPECT_NE(second, first);
  // A read on the other connection leaves the stamp as it was.
  other.execScalar("select count(*) from t;");
  EXPECT_EQ(stamp(), second);

  SqlDatabase fresh;
  fresh.open(home_.path() + "fresh.sdb");
  // A file nothing has been written to has no header to read, so the stamp is "".
  EXPECT_EQ(fresh.fileChangeStamp(), "");  // nothing written yet: no header
}

}  // namespace
}  // namespace common
