// SPDX-License-Identifier: MIT
// What the member file keeps instead of a remembered password: a salted,
// deliberately slow hash (PBKDF2-HMAC-SHA256) that can check a typed password
// offline but cannot be turned back into it.
//
// A verifier is the text "$pbkdf2-sha256$<iterations>$<salt>$<hash>" with the
// salt (16 bytes) and the hash (32 bytes) in base64. The iteration count
// travels with it, so verifiers made with another count stay valid.
// Thread-safe.
#ifndef VELLUM_ACCOUNTS_PASSWORD_VERIFIER_H_
#define VELLUM_ACCOUNTS_PASSWORD_VERIFIER_H_

#include <string>
#include <string_view>

namespace accounts {

// A fresh verifier for `password` with a new random salt; empty when the
// password is empty or no random salt could be drawn.
std::string MakePasswordVerifier(std::string_view password);

// True when `text` has the verifier layout (anything else in a member file's
// Key is a password written by an earlier version).
bool IsPasswordVerifier(std::string_view text);

// True when `password` is not empty and hashes to `verifier`. The comparison
// takes the same time wherever the hashes differ.
bool CheckPassword(std::string_view password, std::string_view verifier);

// Tests make verifiers with fewer iterations so that they run quickly; 0
// restores the default.
void TEST_SetVerifierIterations(int iterations);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_PASSWORD_VERIFIER_H_
