// SPDX-License-Identifier: MIT
#include "bookfile/ascii_text.h"

#include <limits>

namespace bookfile {
namespace {

// Only A-Z are folded. Bytes from 0x80 up are left as they are, so multi-byte UTF-8 compares byte
// for byte.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Different lengths return false before any byte is compared. Two empty views are equal.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// The result is a view into the same characters, valid only as long as the storage behind `text`
// lives.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int64_t LeadingDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // A sign followed by no digits leaves the value at 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Checked before the multiply, so the value never overflows. For "-9223372036854775808", the
    // last digit 8 meets 922337203685477580 > (kMax - 8) / 10 and returns the minimum directly.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::optional<uint32_t> ParseHeaderNumber(std::string_view text) {
  // Requiring more than two characters sends a bare "0x" to the decimal path, where the 'x'
  // rejects it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    // At most eight hex digits, so `value` cannot exceed 32 bits.
    if (text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
      int digit = (c >= '0' && c <= '9')   ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
  }
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // Ten digits or fewer fit easily in int64_t, so the loop below cannot overflow. A lone "-" and a
  // leading "+" are both rejected.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative ? value > 0x80000000LL : value > 0xFFFFFFFFLL) return std::nullopt;
  // The magnitude of a negative value is capped at 2^31, and negation then wraps modulo 2^32, so
  // "-1" gives 4294967295.
  return static_cast<uint32_t>(negative ? -value : value);
}

}  // namespace bookfile
