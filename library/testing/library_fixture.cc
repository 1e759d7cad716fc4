// SPDX-License-Identifier: MIT
#include "library/testing/library_fixture.h"

#include "common/sql_database.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/testing/library_rows.h"

namespace library::testing {

namespace {

common::SqlDatabase Open() {
  common::SqlDatabase db;
  db.open(LibraryDatabase::FilePath());
  return db;
}

}  // namespace

// Calls a library operation with empty arguments only for its side effect on the library file;
// ASSERT_EQ records a fatal failure and returns if the result is not an empty string.
void LibraryTest::CreateLibrary() { ASSERT_EQ(CatalogueName("", ""), ""); }

// Each call opens its own connection through Open, so nothing tied to a connection, such as a
// temporary table, carries over from one call to the next.
void LibraryTest::Exec(const std::string& sql) { Open().execDML(sql.c_str()); }

// The statement's single value as an int, for example "select count(*) from bookinfo;" gives the
// number of rows.
int LibraryTest::Count(const std::string& sql) { return Open().execScalar(sql.c_str()); }

std::vector<std::string> LibraryTest::Rows(const std::string& sql) { return LibraryRows(sql); }

// For example, BookHeader("b1", "", {{"cn", "T"}}) gives archive id "b1" with no DefaultCategoryID
// and one bookinfo titled "T", with seriestitle "S T", author "A T" and description "D T".
std::string BookHeader(const std::string& id, const std::string& category,
                       const std::vector<std::pair<std::string, std::string>>& records) {
  std::string header = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<archive id=\"" + id +
                       "\" version=\"1.0\" DefaultLanguage=\"cn\"";
  // An empty category leaves the attribute out entirely rather than writing it with an empty
  // value.
  if (!category.empty()) header += " DefaultCategoryID=\"" + category + "\"";
  header += ">\r\n<header>\r\n";
  for (const auto& [language, title] : records) {
    header += "<bookinfo language=\"" + language + "\" cx=\"600\" cy=\"800\">";
    header += "<seriestitle>S " + title + "</seriestitle><title>" + title + "</title>";
    header += "<volume>2</volume><author>A " + title + "</author><country>C</country>";
    header += "<issuer>I</issuer><translator>Tr</translator><copyright>Co</copyright>";
    header += "<keywords>K</keywords><description>D " + title + "</description>";
    header += "</bookinfo>\r\n";
  }
  header += "</header>\r\n</archive>\r\n";
  return header;
}

}  // namespace library::testing
