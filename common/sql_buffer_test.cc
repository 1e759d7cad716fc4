// SPDX-License-Identifier: MIT
#include "common/sql_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace common {
namespace {

TEST(SqlBufferTest, QuotesEveryConversionItAllows) {
  SqlBuffer buffer;
  const std::string hostile = "x'; drop table vellum; --";
  // %q doubles the embedded quote, so the whole hostile text stays inside the one literal and the
  // "drop" never becomes a statement.
  EXPECT_STREQ(buffer.format("select '%q';", hostile), "select 'x''; drop table vellum; --';");
  EXPECT_STREQ(buffer.format("%Q|%Q", "it's", static_cast<const char*>(nullptr)), "'it''s'|NULL");
  EXPECT_STREQ(buffer.format("\"%w\"", "a\"b"), "\"a\"\"b\"");
  EXPECT_STREQ(buffer.format("%d %lld 100%%", -7, 12345678901LL), "-7 12345678901 100%");
  EXPECT_STREQ(buffer.format("no values"), "no values");
}

TEST(SqlBufferTest, FormattingAgainReplacesTheTextAndMayUseIt) {
  SqlBuffer buffer;
  buffer.format("'%q'", "a'b");
  // The previous text is read before it is released.
  EXPECT_STREQ(buffer.format("[%q]", buffer.text()), "[''a''''b'']");
  buffer.clear();
  EXPECT_STREQ(buffer.text(), "");
}

TEST(SqlBufferTest, IsMoveOnly) {
  static_assert(!std::is_copy_constructible_v<SqlBuffer>);
  static_assert(!std::is_copy_assignable_v<SqlBuffer>);
  SqlBuffer first;
  first.format("%q", "kept");
  SqlBuffer second = std::move(first);
  EXPECT_STREQ(second.text(), "kept");
  // A moved-from buffer holds null, so text() gives "".
  EXPECT_STREQ(first.text(), "");  // NOLINT(bugprone-use-after-move): the state is specified
}

}  // namespace
}  // namespace common
