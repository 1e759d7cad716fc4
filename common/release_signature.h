// SPDX-License-Identifier: MIT
// Checks of the detached Ed25519 signatures that come with everything the
// suite installs from the network (update lists, the reader's setup file).
// The release public key is built in on purpose: a key read from a file could
// be replaced by anyone who can write that file.
//
// Thread-safe: the functions keep no state.
#ifndef VELLUM_COMMON_RELEASE_SIGNATURE_H_
#define VELLUM_COMMON_RELEASE_SIGNATURE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace common {

inline constexpr size_t kEd25519PublicKeyBytes = 32;
// A signature file holds exactly these raw bytes, nothing else.
inline constexpr size_t kEd25519SignatureBytes = 64;

// The suite's release public key.
std::span<const uint8_t, kEd25519PublicKeyBytes> ReleasePublicKey();

// True when `signature` is a valid Ed25519 signature of `data` under
// `public_key`. A signature of any other length is invalid.
bool VerifyEd25519Signature(std::span<const uint8_t, kEd25519PublicKeyBytes> public_key,
                            std::string_view data, std::string_view signature);

// VerifyEd25519Signature with the release public key.
bool VerifyReleaseSignature(std::string_view data, std::string_view signature);

}  // namespace common

#endif  // VELLUM_COMMON_RELEASE_SIGNATURE_H_
