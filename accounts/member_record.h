// SPDX-License-Identifier: MIT
// One member's account as the client knows it: kept in the member file and
// filled from the token service's answer. A plain value; copy freely.
#ifndef VELLUM_ACCOUNTS_MEMBER_RECORD_H_
#define VELLUM_ACCOUNTS_MEMBER_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/signed_in_user.h"

namespace accounts {

// autoLevel bits.
inline constexpr int32_t kRememberPassword = 1;
inline constexpr int32_t kAutoSignIn = 2;

// The password is never written: the member file keeps `password_verifier`
// instead.
struct MemberRecord : SignedInUser {
  std::string password_verifier;  // see password_verifier.h; empty when none is remembered
  int32_t auto_level = 7;         // kRememberPassword | kAutoSignIn bits
  int32_t last_login = 0;         // seconds since 1970-01-01 UTC
  int32_t result = -1;            // result code of the last server exchange

  // A record as a sign-in starts one: empty texts, zero figures, autoLevel 7,
  // result -1 and lastLogin `now`.
  static MemberRecord New(int64_t now);
};

// The decimal value at the start of `text` (blanks, a sign, digits), as the
// system's string-to-integer conversion reads it: 0 for a non-number, clamped
// to the 32-bit range.
int32_t DecimalValue(std::string_view text);

// A time as the records keep it: the absolute value, in 32 bits.
int32_t StoredTime(int64_t now);

// Case-insensitive comparison of two user IDs (ASCII letters fold).
bool SameUid(std::string_view a, std::string_view b);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_MEMBER_RECORD_H_
