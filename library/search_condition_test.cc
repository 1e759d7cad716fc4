// SPDX-License-Identifier: MIT
#include "library/search_condition.h"

#include <gtest/gtest.h>

#include <string>

#include "library/library.h"

namespace library {
namespace {

// Each case pairs a text with the exact SQL it must give: keywords upper-cased, one space around
// each operator, every column rewritten in its own spelling (Title to title, VOLUME to volume,
// createtime to createTime, vellums.ID to vellums.id), literals quoted again with inner quotes
// still doubled, and parentheses kept as written.
TEST(SearchConditionTest, CompilesTheLanguage) {
  const struct {
    const char* text;
    const char* sql;
  } cases[] = {
      {"title like '%O''Brien%'", "title LIKE '%O''Brien%'"},
      {"  Title   LIKE 'a'  ", "title LIKE 'a'"},
      {"volume>=2 and VOLUME < 10.5", "volume >= 2 AND volume < 10.5"},
      {"volume = -3", "volume = -3"},
      {"bookinfo.id = 'x' or vellums.ID <> 'y'", "bookinfo.id = 'x' OR vellums.id <> 'y'"},
      {"not (author == 'a' or author != 'b') and createtime > '2024'",
       "NOT (author == 'a' OR author != 'b') AND createTime > '2024'"},
      {"author not like '%x%'", "author NOT LIKE '%x%'"},
      {"((title='a'))", "((title = 'a'))"},
      {"title = ''", "title = ''"},
      {"title = '; drop table vellum; --'", "title = '; drop table vellum; --'"},
  };
  // value_or turns a refused text into "<invalid>", so a failure shows as a readable mismatch with
  // the text attached.
  for (const auto& c : cases) {
    EXPECT_EQ(CompileSearchCondition(c.text).value_or("<invalid>"), c.sql) << c.text;
  }
}

TEST(SearchConditionTest, TellsWhichColumnsAreNamed) {
  struct Case {
    const char* text;
    bool records, owner, entries;
  } cases[] = {
      {"title like 'a' and bookinfo.id = 'b'", true, false, false},
      {"vellums.uid = '' AND (title like '%a%')", true, true, false},
      {"uid = 'X'", false, true, false},
      {"title = 'a' or parentid = 'b'", true, false, true},
      {"vellums.id = 'x'", false, false, true},
      {"createTime > '1'", false, false, true},
  };
  for (const Case& c : cases) {
    // Every flag starts as the opposite of its expected value, so the checks prove that
    // CompileSearchCondition writes each flag, false ones included, instead of leaving it as
    // found.
    ConditionColumns columns{!c.records, !c.owner, !c.entries};
    ASSERT_TRUE(CompileSearchCondition(c.text, &columns)) << c.text;
    EXPECT_EQ(columns.records, c.records) << c.text;
    EXPECT_EQ(columns.owner, c.owner) << c.text;
    EXPECT_EQ(columns.entries, c.entries) << c.text;
  }
}

// Refused here: stacked statements, comments, unbalanced or double quotes, bare "id", columns
// outside bookinfo and vellums, column-to-column comparisons, subqueries, functions, ESCAPE, IS
// NULL, malformed numbers, blob literals, parameters, dangling operators, unbalanced parentheses
// and concatenation.
TEST(SearchConditionTest, RefusesEverythingElse) {
  const char* const cases[] = {
      "1=1",
      "1=1; drop table vellum",
      "title = 'a'; drop table vellum",
      "title = 'a' -- comment",
      "title = 'unbalanced",
      "title = 'a''",
      "title = \"double\"",
      "id = 'x'",  // ambiguous between the two tables
      "password = 'x'",
      "veluser.isread = 1",
      "bookinfo.name = 'x'",
      "title = author",
      "title in (select title from bookinfo)",
      "title = (select 1)",
      "exists (select 1 from vellum)",
      "title like 'a' escape '!'",
      "title is null",
      "title = 12abc",
      "title = 1.",
      "title = x'00'",
      "title = ?",
      "title = 'a' or",
      "and title = 'a'",
      "(title = 'a'",
      "title = 'a')",
      "title = 'a' title = 'b'",
      "not",
      "title || 'x' = 'y'",
      "title = 'a' /* */",
      "upper(title) = 'A'",
  };
  for (const char* text : cases) EXPECT_FALSE(CompileSearchCondition(text)) << text;
  // kMaxSearchNesting (32) pairs of parentheses are refused while 31 pairs are accepted, which
  // pins down exactly where the nesting limit lies.
  EXPECT_FALSE(CompileSearchCondition(std::string(kMaxSearchNesting, '(') + "title='a'" +
                                      std::string(kMaxSearchNesting, ')')));
  EXPECT_TRUE(CompileSearchCondition(std::string(kMaxSearchNesting - 1, '(') + "title='a'" +
                                     std::string(kMaxSearchNesting - 1, ')')));
  // A text both far longer than kMaxSearchText and far deeper than the nesting limit must come
  // back as nullopt.
  EXPECT_FALSE(CompileSearchCondition(std::string(100000, '(')));
  // "title='" and the closing quote add 8 bytes to the kMaxSearchText of the literal, so the text
  // is 4104 bytes, over the limit.
  EXPECT_FALSE(CompileSearchCondition("title='" + std::string(kMaxSearchText, 'a') + "'"));
}

// Order lists respell columns, upper-case a direction that is given and add none where it is
// absent; "vellums.createTime" keeps its table.
TEST(SearchConditionTest, CompilesOrderLists) {
  EXPECT_EQ(CompileSearchOrder("title").value_or(""), "title");
  EXPECT_EQ(CompileSearchOrder("title desc, Author ASC,vellums.createTime").value_or(""),
            "title DESC, author ASC, vellums.createTime");
  for (const char* bad : {"", "title,", ",title", "title desc desc", "1", "unknown",
                          "title; drop table vellum", "title collate nocase", "id",
                          "(select 1)", "title desc limit 1"}) {
    EXPECT_FALSE(CompileSearchOrder(bad)) << bad;
  }
}

// The simple search wraps the value in % signs with its quote doubled, and its output compiles
// back through the full language; a column argument that is a condition fragment, or the ambiguous
// "id", gives nullopt.
TEST(SearchConditionTest, SimpleSearchChecksTheColumn) {
  EXPECT_EQ(SimpleSearchCondition("title", "O'Brien").value_or(""), "title like '%O''Brien%'");
  EXPECT_EQ(CompileSearchCondition(*SimpleSearchCondition("author", "a'b")).value_or(""),
            "author LIKE '%a''b%'");
  EXPECT_FALSE(SimpleSearchCondition("title like 'x' or 1=1 --", "y"));
  EXPECT_FALSE(SimpleSearchCondition("id", "y"));
  EXPECT_TRUE(IsSearchColumn("bookinfo.id"));
  EXPECT_FALSE(IsSearchColumn(""));
}

}  // namespace
}  // namespace library
