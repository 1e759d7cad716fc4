// SPDX-License-Identifier: MIT
// Helpers shared by the database wrapper's own files; not for other callers.
#ifndef VELLUM_COMMON_SQL_INTERNAL_H_
#define VELLUM_COMMON_SQL_INTERNAL_H_

#include <climits>

namespace common::sql_internal {

// The decimal value of a text the way the wrapper reads numbers: optional
// blanks and sign, then digits up to the first non-digit; 0 when there are
// none. Values beyond the int range are clamped instead of overflowing.
inline int DecimalValue(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace common::sql_internal

#endif  // VELLUM_COMMON_SQL_INTERNAL_H_
