// SPDX-License-Identifier: MIT
#include "accounts/member_record.h"

#include <limits>

namespace accounts {

MemberRecord MemberRecord::New(int64_t now) {
  MemberRecord record;
  // The time is kept as its absolute value in 32 bits; for example, a `now` of -5 is stored as 5.
  record.last_login = StoredTime(now);
  return record;
}

int32_t DecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // The limit is INT32_MAX + 1 so that "-2147483648" gives INT32_MIN exactly. Clamping at each
  // digit keeps long digit strings from overflowing.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  // For example, "2147483648" clamps to INT32_MAX, "  -12abc" gives -12, and "abc" gives 0.
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t StoredTime(int64_t now) {
  // Negative times become positive, and anything above INT32_MAX is clamped to it.
  int64_t magnitude = now < 0 ? -now : now;
  return static_cast<int32_t>(
      magnitude > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : magnitude);
}

bool SameUid(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A–Z fold to lower case; every other byte, including UTF-8, must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace accounts
