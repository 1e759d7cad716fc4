// SPDX-License-Identifier: MIT
#include "library/like_function.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/sql_database.h"

namespace library {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Every LIKE must give what SQLite's own gives: one connection with the fast
// LIKE and one without answer the same questions.
class LikeFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fast_.open(":memory:");
    plain_.open(":memory:");
    UseFastLike(fast_);
  }

  // The answer to "select <expression>": 1, 0, or -1 for NULL.
  static int Answer(common::SqlDatabase& db, const std::string& expression) {
    const std::string sql = "select coalesce((" + expression + "), -1);";
    return db.execScalar(sql.c_str());
  }

  void ExpectSameAnswer(const std::string& expression, int expected) {
    EXPECT_EQ(Answer(plain_, expression), expected) << expression;
    EXPECT_EQ(Answer(fast_, expression), expected) << expression;
  }

  common::SqlDatabase fast_;
  common::SqlDatabase plain_;
};

TEST_F(LikeFunctionTest, GivesSqliteOwnAnswers) {
  const struct {
    const char* expression;
    int expected;
  } cases[] = {
      {"'The River Moon' like '%river%'", 1},
      {"'The River Moon' like '%RIVER m%'", 1},
      {"'The River Moon' like '%rivers%'", 0},
      {"'13' like '%13%'", 1},
      {"'x' like '%%'", 1},
      {"'' like '%%'", 1},
      {"'' like '%a%'", 0},
      {"2013 like '%13%'", 1},                    // a number is read as its text
      {"null like '%a%'", -1},
      {"'a' like null", -1},
      {"'月亮河流' like '%亮河%'", 1},
      {"'月亮河流' like '%河月%'", 0},
      {"'Ärger' like '%ärger%'", 0},              // only ASCII letters fold
      {"'Ärger' like '%Ärg%'", 1},
      {"'über' like '%BER%'", 1},
      {"'100% Pure_Tea' like '%0\\% P%'", 0},    // no ESCAPE: "\" is a character
      {"'100% Pure_Tea' like '%e_t%'", 1},       // "_" is any character
      {"'100% Pure_Tea' like '%00%Tea%'", 1},
      {"'river' like 'riv%'", 1},
      {"'river' like '%ver'", 1},
      {"'river' like 'iver%'", 0},
      // Texts that are not valid UTF-8, which SQLite decodes its own way.
      {"cast(x'e08480' as text) like '%Ā%'", 1},  // an overlong form of U+0100
      {"cast(x'c48080' as text) like '%Ā%'", 0},  // one continuation byte too many
      {"cast(x'4180' as text) like '%' || char(128) || '%'", 1},  // a stray continuation byte
      {"cast(x'efbfbe' as text) like '%' || char(65533) || '%'", 1},  // U+FFFE read as U+FFFD
      {"cast(x'e4b8ad80' as text) like '%中%'", 0},
      {"cast(x'61e4b8ad' as text) like '%中%'", 1},
      {"cast(x'ff41' as text) like '%a%'", 1},
      {"cast(x'410042' as text) like '%B%'", 0},  // the text ends at NUL
  };
  for (const auto& c : cases) ExpectSameAnswer(c.expression, c.expected);
}

// Random texts and patterns over bytes that matter to the matcher: ASCII
// letters of both cases, wildcards, and the pieces of valid and broken
// UTF-8 sequences.
TEST_F(LikeFunctionTest, AgreesWithSqliteOnRandomBytes) {
  const std::vector<std::string> pieces = {
      "a", "A", "b", "Z", "%", "_", "\x80", "\xbf", "\xc3", "\xc3\xa4", "\xc3\x84",
      "\xe4\xb8\xad", "\xe4\xb8", "\xef\xbf\xbd", "\xef\xbf\xbe", "\xe0\x84\x80", "\xf0\x9f\x98\x80"};
  std::mt19937 random(20261214);
  auto text = [&](int max_pieces) {
    std::string out;
    const int n = static_cast<int>(random() % (max_pieces + 1));
    for (int i = 0; i < n; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  for (int i = 0; i < 4000; ++i) {
    const std::string haystack = text(8);
    // Mostly "%run%", the form the fast path takes; some of every other form.
    std::string pattern = text(3);
    if (random() % 4 != 0) pattern = "%" + pattern + "%";
    const std::string expression =
        "cast(x'" + Hex(haystack) + "' as text) like cast(x'" + Hex(pattern) + "' as text)";
    ASSERT_EQ(Answer(fast_, expression), Answer(plain_, expression)) << expression;
  }
}

}  // namespace
}  // namespace library
