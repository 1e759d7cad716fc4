// SPDX-License-Identifier: MIT
#include "library/testing/text_index_fixture.h"

#include "library/library.h"
#include "library/library_database.h"
#include "library/testing/literal_listing.h"
#include "library/text_index.h"

namespace library::testing {

namespace {

// Both selects in ExpectIndexEqualsRecords use this one list, so the index and the records are
// compared column for column in the same order.
const char kTexts[] =
    "id, language, seriestitle, title, author, country, issuer, translator, copyright, keywords, "
    "description";

}  // namespace

void TextIndexTest::Register(const std::string& id,
                             const std::vector<std::pair<std::string, std::string>>& records) {
  // Every registered book is placed in category "cat". Registration must report kDone, or the
  // helper stops.
  ASSERT_EQ(RegisterBook("", BookHeader(id, "cat", records), "", ""), LibraryStatus::kDone);
}

void TextIndexTest::ExpectSameAsScan(const std::string& condition, const std::string& order) {
  common::SqlDatabase db;
  db.open(LibraryDatabase::FilePath());
  // The id is added as a final tie-break so the reference pages have a fixed order: "title"
  // becomes "title, bookinfo.id", and an empty order becomes "bookinfo.id". SearchBooks receives
  // the order without that tie-break.
  const std::string full_order = order.empty() ? "bookinfo.id" : order + ", bookinfo.id";
  for (const char* language : {"cn", "en"}) {
    const std::string from = LiteralSearchFrom(language, condition, full_order);
    // Five pages of two cover up to ten matching records, and any page beyond the end is also
    // compared as an empty list.
    for (int page = 1; page <= 5; ++page) {
      std::string expected, actual;
      ASSERT_EQ(LiteralListing(db, from, 2, page, &expected), 1) << from;
      ASSERT_EQ(SearchBooks("ann", language, condition, order, 2, page, &actual),
                LibraryStatus::kDone);
      ASSERT_EQ(actual, expected) << condition << " | " << language << " page " << page;
    }
  }
}

common::SqlDatabase TextIndexTest::OpenLibrary() {
  common::SqlDatabase db;
  LibraryDatabase::OpenFile(db, LibraryDatabase::FilePath());
  return db;
}

// Opens a fresh connection on every call, so the answer reflects what the library file holds now.
bool TextIndexTest::Usable() {
  common::SqlDatabase db = OpenLibrary();
  return TextIndexUsable(db);
}

// Only steps that return kMore or kFinished are counted. For example, when a build is asked for
// and bookinfo holds 2500 records, with batch 1000 and zero work time: one step restarts, three
// take in 1000, 1000 and 500 records, and one finishes, which gives 5. A kFailed stops the loop
// and returns the count so far.
int TextIndexTest::BuildIndex(size_t batch) {
  common::SqlDatabase db = OpenLibrary();
  int steps = 0;
  for (;;) {
    const BuildStepResult result = BuildTextIndexStep(db, batch);
    if (result == BuildStepResult::kNothingToDo || result == BuildStepResult::kFailed)
      return steps;
    ++steps;
    if (result == BuildStepResult::kFinished) return steps;
  }
}

int TextIndexTest::Indexed() {
  common::SqlDatabase db;
  db.open(LibraryDatabase::FilePath());
  // Opens the library without the usual attach and attaches the index file directly under "t", so
  // the count reads the table as stored.
  db.execDML(("attach database '" + TextIndexFile(LibraryDatabase::FilePath()) + "' as t;").c_str());
  return db.execScalar("select count(*) from t.bookinfotext;");
}

void TextIndexTest::ExpectIndexEqualsRecords() {
  common::SqlDatabase db = OpenLibrary();
  ASSERT_TRUE(TextIndexUsable(db));
  const auto rows = [&](const std::string& sql) {
    std::vector<std::string> all;
    for (common::SqlQuery q = db.execQuery(sql.c_str()); !q.eof(); q.nextRow()) {
      std::string row;
      for (int i = 0; i < q.numFields(); ++i)
        row += std::string(i ? "|" : "") + q.getStringField(i, "<null>");
      all.push_back(row);
    }
    return all;
  };
  EXPECT_EQ(rows(std::string("select ") + kTexts + " from booktext.bookinfotext order by id, language;"),
            rows(std::string("select ") + kTexts + " from main.bookinfo order by id, language;"));
  // Counts keys whose rowid row in the text table carries the same id and language. If this equals
  // the number of records, every record is filed under the key that names it.
  EXPECT_EQ(db.execScalar("select count(*) from booktext.bookinfokeys k join "
                          "booktext.bookinfotext t on t.rowid = k.key and t.id = k.id and "
                          "t.language = k.language;"),
            db.execScalar("select count(*) from main.bookinfo;"));
  // If the key total also equals the number of records, there are no extra keys left over.
  EXPECT_EQ(db.execScalar("select count(*) from booktext.bookinfokeys;"),
            db.execScalar("select count(*) from main.bookinfo;"));
  // FTS5's 'integrity-check' command raises an error when the index is inconsistent; that error is
  // thrown here and fails the test.
  db.execDML("insert into booktext.bookinfotext(bookinfotext) values('integrity-check');");
}

}  // namespace library::testing
