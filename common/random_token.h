// SPDX-License-Identifier: MIT
// Unguessable tokens for secrets, session ids and one-time codes, from the
// system's cryptographic random source. Thread-safe.
#ifndef VELLUM_COMMON_RANDOM_TOKEN_H_
#define VELLUM_COMMON_RANDOM_TOKEN_H_

#include <cstddef>
#include <string>

namespace common {

// `bytes` random bytes as lower-case hexadecimal (twice as many characters).
std::string RandomHexToken(size_t bytes);

}  // namespace common

#endif  // VELLUM_COMMON_RANDOM_TOKEN_H_
