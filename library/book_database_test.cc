// SPDX-License-Identifier: MIT
#include "library/book_database.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "library/library.h"
#include "library/testing/library_fixture.h"

namespace library {
namespace {

using testing::BookHeader;

// Fixture for BookDatabase tests, built on the shared library fixture; it adds a single total over
// the four tables the book operations write.
class BookDatabaseTest : public testing::LibraryTest {
 protected:
  // Sums the rows of vellums, vellum, bookinfo and veluser into one number. A test compares this
  // total before and after a call to show that the call wrote and removed nothing, as in the
  // refused registrations that must leave it at 0.
  int AllRows() {
    return Count("select (select count(*) from vellums) + (select count(*) from vellum) + "
                 "(select count(*) from bookinfo) + (select count(*) from veluser);");
  }
};

// A first registration with catalogue name "Store" writes a shared (empty uid) read-only catalogue
// row under velSystem, the book's row under the header's category, one vellum row and one bookinfo
// row per language.
TEST_F(BookDatabaseTest, RegistersBookCategoryAndEachLanguageOnce) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "Tcn"}, {"en", "Ten"}}), "", "Store"),
            LibraryStatus::kDone);
  // Type 0 is the catalogue row and type 1 the book row, so ordering by type puts the catalogue
  // first.
  EXPECT_EQ(Rows("select uid, type, parentid, name, readonly from vellums order by type;"),
            (std::vector<std::string>{"|0|velSystem|Store|True", "|1|cat1|<null>|True"}));
  // Only one vellum row appears, and it carries the first language, "cn", not "en".
  EXPECT_EQ(Rows("select * from vellum;"), std::vector<std::string>{"B1|1.0|cn|<null>"});
  // Each language gets its own bookinfo row, in the twelve-column order that BookInfo::FromRow
  // reads.
  EXPECT_EQ(Rows("select * from bookinfo order by language;"),
            (std::vector<std::string>{"B1|cn|S Tcn|Tcn|2|A Tcn|C|I|Tr|Co|K|D Tcn",
                                      "B1|en|S Ten|Ten|2|A Ten|C|I|Tr|Co|K|D Ten"}));
  // Both vellums rows get a 19-character creation time, the same "YYYY-MM-DD HH:MM:SS" form that
  // the reading test writes by hand.
  EXPECT_EQ(Count("select count(*) from vellums where length(createTime) = 19;"), 2);

  // Registering again re-activates the book everywhere; the first language is
  // known, so the loop stops before the new third one.
  Exec("update vellums set isdeleted=1 where id='B1'; insert into veluser values('BOB', 'B1', 1, "
       "0, 1, '');");
  // The same book is registered again with three languages while its shared row and BOB's reading
  // record are both flagged deleted.
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "X"}, {"en", "Y"}, {"fr", "Z"}}), "",
                         "Store"),
            LibraryStatus::kDone);
  // Still 2, so neither "fr" nor a second copy of a known language was added.
  EXPECT_EQ(Count("select count(*) from bookinfo;"), 2);
  // The shared row lost its deleted flag.
  EXPECT_EQ(Count("select count(*) from vellums where isdeleted=1;"), 0);
  // BOB's reading record was restored as well, not only the rows of the registering user.
  EXPECT_EQ(Count("select count(*) from veluser where isdeleted=1;"), 0);

  // A given catalogue wins over the header's.
  ASSERT_EQ(RegisterBook("", BookHeader("B2", "cat1", {{"cn", "T2"}}), "cat2", "Other"),
            LibraryStatus::kDone);
  // The header said cat1, but the explicit "cat2" argument decided the parent.
  EXPECT_EQ(Rows("select parentid from vellums where id='B2';"), std::vector<std::string>{"cat2"});
}

// Each refusal here must come before any write: a header and an argument that both lack a category
// give kNoCatalogue, and a header without languages, without a book id, or an empty text gives
// kNothingDone.
TEST_F(BookDatabaseTest, RefusesHeadersItCannotPlace) {
  EXPECT_EQ(RegisterBook("", BookHeader("B1", "", {{"cn", "T"}}), "", ""),
            LibraryStatus::kNoCatalogue);
  EXPECT_EQ(RegisterBook("", "<?xml version=\"1.0\" ?><book id=\"B1\"/>", "cat1", ""),
            LibraryStatus::kNothingDone);
  EXPECT_EQ(RegisterBook("", BookHeader("", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kNothingDone);
  EXPECT_EQ(RegisterBook("", "", "cat1", ""), LibraryStatus::kNothingDone);
  // No row at all after the four refusals.
  EXPECT_EQ(AllRows(), 0);
}

// Registration runs as one unit. When the insert of the book row fails, every row written earlier
// in the same call is rolled back.
TEST_F(BookDatabaseTest, FailureInTheMiddleLeavesNothingBehind) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // Total after the first, successful registration, to compare with after the failed one.
  const int before = AllRows();
  // BOB has no entry yet, so the book row is inserted again and collides;
  // BOB's catalogue and entry written before the collision must go too.
  EXPECT_EQ(RegisterBook("bob", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDatabaseError);
  // Same total, so nothing from the failed call survived.
  EXPECT_EQ(AllRows(), before);
  // The user id was stored upper-cased, which is why "bob" is looked for as 'BOB'.
  EXPECT_EQ(Count("select count(*) from vellums where uid='BOB';"), 0);
}

// User ids are stored upper-cased and every operation folds the id the same way, so "alice",
// "Alice" and "aLiCe" all reach the same rows.
TEST_F(BookDatabaseTest, UserIdsMatchWhateverTheirCase) {
  ASSERT_EQ(RegisterBook("alice", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // Two rows for ALICE: the user's catalogue row and the user's book entry.
  EXPECT_EQ(Count("select count(*) from vellums where uid='ALICE';"), 2);
  EXPECT_EQ(MarkBookRead("Alice", "B1"), LibraryStatus::kDone);
  // Deleting from velCustom removes ALICE's book entry and ALICE's reading record.
  EXPECT_EQ(DeleteBook("aLiCe", "B1", "velCustom"), LibraryStatus::kDone);
  EXPECT_EQ(Count("select count(*) from vellums where uid='ALICE' and type=1;"), 0);
  EXPECT_EQ(Count("select count(*) from veluser;"), 0);
}

// Locations are kept as one comma-separated text per book. A path is appended only when the same
// whole path is not already in the list.
TEST_F(BookDatabaseTest, KeepsEachLocationOnce) {
  // Sentinel value, so the test can see whether a call overwrites the output.
  std::string location = "stale";
  // An unregistered book has no location to report.
  EXPECT_EQ(BookLocation("", "B1", &location), LibraryStatus::kNothingDone);
  // Nor can it be given one.
  EXPECT_EQ(AddBookLocation("", "B1", "a.vellum"), LibraryStatus::kNothingDone);
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // A registered book with no location reports kDone and overwrites the sentinel with "".
  EXPECT_EQ(BookLocation("", "B1", &location), LibraryStatus::kDone);
  EXPECT_EQ(location, "");
  EXPECT_EQ(AddBookLocation("", "B1", "C:\\books\\a.vellum"), LibraryStatus::kDone);
  // A repeated path still reports kDone, but the final list shows it stored once.
  EXPECT_EQ(AddBookLocation("", "B1", "C:\\books\\a.vellum"), LibraryStatus::kDone);
  EXPECT_EQ(AddBookLocation("", "B1", "b's.vellum"), LibraryStatus::kDone);
  // A quote in the path is written and found again without breaking the SQL text.
  EXPECT_EQ(AddBookLocation("", "B1", "b's.vellum"), LibraryStatus::kDone);
  EXPECT_EQ(AddBookLocation("", "B1", "a.vellum"),
            LibraryStatus::kDone);  // a part's end is not a match
  EXPECT_EQ(BookLocation("", "B1", &location), LibraryStatus::kDone);
  // The paths appear in insertion order with no duplicates: three distinct paths, five calls.
  EXPECT_EQ(location, "C:\\books\\a.vellum,b's.vellum,a.vellum");
}

// What DeleteBook does depends on the catalogue it is given: read-only ones move the shared entry
// to the recycle bin, the user's own remove only the user's rows, and velRecycle removes the book
// everywhere.
TEST_F(BookDatabaseTest, DeletingDependsOnTheCatalogue) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  ASSERT_EQ(RegisterBook("", BookHeader("B2", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // ANN gets a writable catalogue "mine" under velCustom, an own entry of B2 inside it, and
  // reading records for both books.
  Exec("insert into vellums(uid, id, type, parentid, readonly) values('ANN', 'mine', 0, "
       "'velCustom', 'False');"
       "insert into vellums(uid, id, type, parentid) values('ANN', 'B2', 1, 'mine');"
       "insert into veluser values('ANN', 'B2', 1, 0, 0, 'x'), ('ANN', 'B1', 1, 0, 0, 'x');");

  // A store category is read-only: the shared entry goes to the recycle bin.
  EXPECT_EQ(DeleteBook("ann", "B1", "cat1"), LibraryStatus::kDone);
  // velSystem counts as read-only as well.
  EXPECT_EQ(DeleteBook("ann", "B2", "velSystem"), LibraryStatus::kDone);
  // Both shared rows, uid '', are now flagged deleted rather than removed.
  EXPECT_EQ(Count("select count(*) from vellums where uid='' and isdeleted=1;"), 2);
  // The user's own catalogue: the user's entry and reading record go.
  EXPECT_EQ(DeleteBook("ann", "B2", "mine"), LibraryStatus::kDone);
  // Only the shared row of B2 is left; ANN's row is gone.
  EXPECT_EQ(Rows("select uid, id from vellums where id='B2';"), std::vector<std::string>{"|B2"});
  // ANN's reading record of B2 went with the entry.
  EXPECT_EQ(Count("select count(*) from veluser where id='B2';"), 0);
  // An unknown catalogue has no row to decide by.
  EXPECT_EQ(DeleteBook("ann", "B1", "nowhere"), LibraryStatus::kDatabaseError);
  // From the recycle bin the book goes from all four tables.
  EXPECT_EQ(DeleteBook("ann", "B1", "velRecycle"), LibraryStatus::kDone);
  // B1 must be absent from every one of the four tables, not only ANN's rows.
  for (const char* table : {"vellums", "vellum", "bookinfo", "veluser"}) {
    EXPECT_EQ(Count(std::string("select count(*) from ") + table + " where id='B1';"), 0) << table;
  }
}

// Permanent deletion from velRecycle needs a row flagged deleted in the bin the caller can see.
// Books that are not there, and ids that do not exist, are refused with nothing changed.
TEST_F(BookDatabaseTest, OnlyABookInTheRecycleBinIsDeletedForGood) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  ASSERT_EQ(RegisterBook("", BookHeader("B2", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // BOB's own entry of B2 is in BOB's bin, not ANN's.
  Exec("insert into vellums(uid, id, type, parentid, isdeleted) values('BOB', 'B2', 1, "
       "'velCustom', 1);");
  // Total before the three refused permanent deletions.
  const int before = AllRows();
  // B1 and B2 are live for ANN, BOB's deleted B2 row is not in ANN's bin, and "nothing" does not
  // exist, so all three must be refused.
  for (const char* id : {"B1", "B2", "nothing"}) {
    EXPECT_EQ(DeleteBook("ann", id, "velRecycle"), LibraryStatus::kNothingDone) << id;
  }
  // Unchanged total, so the refusals wrote nothing.
  EXPECT_EQ(AllRows(), before);

  // cat1 is read-only, so this only flags the shared entry as deleted, putting it in the bin.
  ASSERT_EQ(DeleteBook("ann", "B1", "cat1"), LibraryStatus::kDone);  // into the bin
  // Now B1 is in the bin, so the same call as before succeeds.
  EXPECT_EQ(DeleteBook("ann", "B1", "velRecycle"), LibraryStatus::kDone);
  // The vellum row goes too, so the book is gone for good.
  EXPECT_EQ(Count("select count(*) from vellum where id='B1';"), 0);
  // BOB's own deleted row puts B2 in BOB's bin.
  EXPECT_EQ(DeleteBook("bob", "B2", "velRecycle"), LibraryStatus::kDone);
  // With B2 removed as well, no vellum rows remain.
  EXPECT_EQ(Count("select count(*) from vellum;"), 0);
}

// A book's category may not be another book, the book itself, or a reserved catalogue id. Each
// such header is refused with kNotAllowed before any row is written.
TEST_F(BookDatabaseTest, ABookIsNeverFiledUnderABookOrAReservedId) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  const int before = AllRows();
  // Each case pairs a new book id with a category that must be refused.
  const struct {
    const char* id;
    const char* category;
  } cases[] = {{"B2", "B1"}, {"B3", "B3"}, {"B4", "velRecycle"}, {"B5", "velCustom"},
               {"B6", "velSystem"}};
  // The category is printed on failure to show which case broke.
  for (const auto& c : cases) {
    EXPECT_EQ(RegisterBook("", BookHeader(c.id, c.category, {{"cn", "T"}}), "", ""),
              LibraryStatus::kNotAllowed)
        << c.category;
  }
  // None of the five refusals left a row.
  EXPECT_EQ(AllRows(), before);
}

// Marking a book read creates the reading record on first use, even for a book that was never
// registered. Later calls refresh that one record instead of adding another.
TEST_F(BookDatabaseTest, MarkingReadKeepsOneRecordAndMovesItsTime) {
  ASSERT_EQ(MarkBookRead("ann", "B1"), LibraryStatus::kDone);
  // Puts the time back and clears the flag, so the second call has to be seen to change both.
  Exec("update veluser set lastreadtime='2000-01-01 00:00:00', isread=0;");
  // "ANN" is the same user as "ann", so this updates the record rather than adding one.
  ASSERT_EQ(MarkBookRead("ANN", "B1"), LibraryStatus::kDone);
  // The flag is set again, the favourite flag stays 0, and the time has moved past the reset
  // value.
  EXPECT_EQ(Count("select count(*) from veluser where isread=1 and ismyfavorite=0 and "
                  "lastreadtime > '2000-01-01 00:00:00';"),
            1);
  // Still one record, not two.
  EXPECT_EQ(Count("select count(*) from veluser;"), 1);
}

// AddEntry refuses read-only catalogues, creates a user entry the first time, and moves the user's
// existing entry on later calls.
TEST_F(BookDatabaseTest, AddsBooksOnlyToWritableCatalogues) {
  ASSERT_EQ(RegisterBook("", BookHeader("B1", "cat1", {{"cn", "T"}}), "", ""),
            LibraryStatus::kDone);
  // ANN's own writable catalogue under velCustom, with readonly 'False'.
  Exec("insert into vellums(uid, id, type, parentid, name, readonly) values('ANN', 'mine', 0, "
       "'velCustom', 'Mine', 'False');");
  // cat1 was created read-only by the registration, so nothing is added.
  EXPECT_EQ(AddBookToCatalogue("ann", "B1", "cat1"), LibraryStatus::kNothingDone);
  // The first add in a writable catalogue creates ANN's entry.
  EXPECT_EQ(AddBookToCatalogue("ann", "B1", "mine"), LibraryStatus::kDone);
  EXPECT_EQ(AddBookToCatalogue("ann", "B1", "velCustom"),
            LibraryStatus::kDone);  // moves ANN's entry
  // An unknown catalogue is reported as missing rather than refused.
  EXPECT_EQ(AddBookToCatalogue("ann", "B1", "gone"), LibraryStatus::kNoCatalogue);
  // The shared row stays in cat1, and ANN's single row ended in velCustom, having moved from
  // "mine".
  EXPECT_EQ(Rows("select uid, parentid from vellums where id='B1' order by uid;"),
            (std::vector<std::string>{"|cat1", "ANN|velCustom"}));
  // Only books the library has get an entry, and only in a catalogue that is there.
  EXPECT_EQ(AddBookToCatalogue("bob", "B1", "gone"), LibraryStatus::kNoCatalogue);
  // A very long id that is no book gives kNothingDone and writes nothing.
  EXPECT_EQ(AddBookToCatalogue("bob", std::string(100000, 'x'), "velCustom"),
            LibraryStatus::kNothingDone);
  EXPECT_EQ(AddBookToCatalogue("bob", "cat1", "velCustom"),
            LibraryStatus::kNothingDone);  // a catalogue is no book
  // None of the refused calls created a row for BOB.
  EXPECT_EQ(Count("select count(*) from vellums where uid='BOB';"), 0);
}

// Two threads register 20 books each into the same new category and mark each one read. Every call
// must succeed and every row must be there afterwards.
TEST_F(BookDatabaseTest, ConcurrentWritersLoseNothing) {
  constexpr int kBooksPerThread = 20;
  // Each writer records every status in order, so a single failed call anywhere shows up in the
  // checks below.
  auto writer = [](const std::string& prefix, std::vector<LibraryStatus>* results) {
    for (int i = 0; i < kBooksPerThread; ++i) {
      const std::string id = prefix + std::to_string(i);
      results->push_back(RegisterBook("", BookHeader(id, "cat", {{"cn", id}}), "", ""));
      results->push_back(MarkBookRead("reader", id));
    }
  };
  std::vector<LibraryStatus> first, second;
  std::thread a(writer, "A", &first);
  std::thread b(writer, "B", &second);
  a.join();
  b.join();
  for (const std::vector<LibraryStatus>* results : {&first, &second}) {
    for (LibraryStatus result : *results) EXPECT_EQ(result, LibraryStatus::kDone);
  }
  // 40 book rows, one per registered id.
  EXPECT_EQ(Count("select count(*) from vellums where type=1;"), 2 * kBooksPerThread);
  // Just one catalogue row: the category "cat" was created once, although both threads registered
  // into it.
  EXPECT_EQ(Count("select count(*) from vellums where type=0;"), 1);
  // One reading record per book for the single reader.
  EXPECT_EQ(Count("select count(*) from veluser;"), 2 * kBooksPerThread);
}

}  // namespace
}  // namespace library
