// SPDX-License-Identifier: MIT
#include "library/library_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/sql_database.h"
#include "library/library_database.h"
#include "library/testing/library_fixture.h"

namespace library {
namespace {

using testing::BookHeader;
using Texts = std::vector<std::string>;

// The batch commits on its third unit; the one-hour age is never reached during a test.
constexpr LibrarySession::Batching kThreeUnits{3, std::chrono::hours(1)};

class LibrarySessionTest : public testing::LibraryTest {
 protected:
  // One book as a unit: its record, the store catalogue and its location.
  bool AddBook(LibrarySession& session, const std::string& id) {
    // The location is only added when registration succeeded, and EndUnit(ok) undoes the
    // registration otherwise. The result is true only when the unit was kept.
    session.BeginUnit(id);
    bool ok = session.RegisterBook(BookHeader(id, "store", {{"cn", id}}), "", "Store") ==
                  LibraryStatus::kDone &&
              session.AddBookLocation(id, id + ".vellum") == LibraryStatus::kDone;
    return session.EndUnit(ok);
  }
  Texts Books() { return Rows("select id, location from vellum order by id;"); }
};

TEST_F(LibrarySessionTest, UnitsAreCommittedInBatches) {
  CreateLibrary();
  LibrarySession session("", kThreeUnits);
  ASSERT_TRUE(AddBook(session, "B1"));
  ASSERT_TRUE(AddBook(session, "B2"));
  // The fixture reads on its own connection, which does not see the two uncommitted units.
  EXPECT_EQ(Count("select count(*) from vellum;"), 0) << "the batch is not committed yet";
  ASSERT_TRUE(AddBook(session, "B3"));
  // The third unit fills the batch, so EndUnit commits all three.
  EXPECT_EQ(Books(), (Texts{"B1|B1.vellum", "B2|B2.vellum", "B3|B3.vellum"}));

  ASSERT_TRUE(AddBook(session, "B4"));
  // B4's unit has ended, so these calls run nothing and fail.
  EXPECT_EQ(session.CatalogueName("store"), "") << "outside a unit nothing runs";
  EXPECT_EQ(session.RegisterBook(BookHeader("B5", "store", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDatabaseError);
  EXPECT_TRUE(session.Commit());
  EXPECT_EQ(Books().size(), 4u);
  EXPECT_TRUE(session.TakeLost().empty());
  // Four registrations named catalogue "store", yet it is entered only once, with the name the
  // first one gave.
  EXPECT_EQ(Rows("select id, name from vellums where type=0;"), Texts{"store|Store"});
}

TEST_F(LibrarySessionTest, AFailedOrRefusedUnitLeavesNothingAndTheBatchGoesOn) {
  CreateLibrary();
  // B2's book row is already there: its vellum insert fails after its entry
  // was written, and the entry must go with it.
  Exec("insert into vellum(id, version) values('B2', 'old');");
  {
    LibrarySession session("", kThreeUnits);
    ASSERT_TRUE(AddBook(session, "B1"));
    // The insert of B2's vellum row fails on the existing row, so the whole unit, including its
    // entry, is undone.
    EXPECT_FALSE(AddBook(session, "B2"));
    session.BeginUnit("B3");
    EXPECT_EQ(session.RegisterBook(BookHeader("B3", "store", {{"cn", "T"}}), "", ""),
              LibraryStatus::kDone);
    EXPECT_FALSE(session.EndUnit(false)) << "a unit the caller does not keep";
    ASSERT_TRUE(AddBook(session, "B4"));
  }  // the session's end commits
  // The row inserted before the session stays as it was, with no location; B3 was undone by the
  // caller and B2 by its failure.
  EXPECT_EQ(Books(), (Texts{"B1|B1.vellum", "B2|<null>", "B4|B4.vellum"}));
  EXPECT_EQ(Rows("select id from vellums where type=1 order by id;"), (Texts{"B1", "B4"}));
  EXPECT_EQ(Count("select count(*) from bookinfo where id in ('B2', 'B3');"), 0);
}

TEST_F(LibrarySessionTest, UnitsOfABatchThatCannotBeCommittedAreReportedLost) {
  CreateLibrary();
  LibrarySession session("", kThreeUnits);
  ASSERT_TRUE(AddBook(session, "B1"));
  ASSERT_NE(session.TEST_db(), nullptr);
  // A short busy wait makes the blocked commit fail quickly instead of waiting out the default
  // time-out.
  session.TEST_db()->execDML("pragma busy_timeout=50;");
  ASSERT_TRUE(AddBook(session, "B2"));

  // A reader in the middle of a transaction keeps the commit from writing.
  common::SqlDatabase reader;
  reader.open(LibraryDatabase::FilePath());
  // The reader's open read transaction keeps SQLite's shared lock, so the session's commit cannot
  // write the file.
  reader.execDML("begin;");
  reader.execScalar("select count(*) from vellum;");
  // B3 filled the batch, and the failed commit took it with B1 and B2. B3 is not listed, because
  // its own EndUnit already returned false.
  EXPECT_FALSE(AddBook(session, "B3")) << "the unit that filled the batch fails with it";
  EXPECT_EQ(session.TakeLost(), (Texts{"B1", "B2"}));
  EXPECT_TRUE(session.TakeLost().empty());

  // A new batch can still begin while the reader holds its lock, but its commit fails again.
  ASSERT_TRUE(AddBook(session, "B4"));
  EXPECT_FALSE(session.Commit());
  EXPECT_EQ(session.TakeLost(), Texts{"B4"});
  reader.execDML("commit;");

  ASSERT_TRUE(AddBook(session, "B5"));
  EXPECT_TRUE(session.Commit());
  // Only B5 survives; every earlier unit went with a failed commit.
  EXPECT_EQ(Books(), Texts{"B5|B5.vellum"});
}

TEST_F(LibrarySessionTest, EachUnitBatchingCommitsAtOnceAndOpensAMissingLibrary) {
  // With no CreateLibrary, the first unit creates the file, and kEachUnit commits that unit as it
  // ends.
  LibrarySession session("", LibrarySession::kEachUnit);
  ASSERT_TRUE(AddBook(session, "B1"));
  EXPECT_EQ(Books(), Texts{"B1|B1.vellum"});
}

}  // namespace
}  // namespace library
