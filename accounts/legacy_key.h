// SPDX-License-Identifier: MIT
// The password substitution of member files written by earlier versions,
// which kept the remembered password itself in the Key element: every
// printable ASCII character ("!" to "~") was moved 47 places round that
// range; the two exceptions, the blank and every byte outside ASCII, were
// kept as they were. Only ever decoded now: new files hold a verifier
// (password_verifier.h) instead. Thread-safe.
#ifndef VELLUM_ACCOUNTS_LEGACY_KEY_H_
#define VELLUM_ACCOUNTS_LEGACY_KEY_H_

#include <string>
#include <string_view>

namespace accounts {

std::string DecodeLegacyKey(std::string_view key);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_LEGACY_KEY_H_
