// SPDX-License-Identifier: MIT
// Signs release files with an Ed25519 private key: the counterpart of
// common/release_signature.h, used by `vellum-sign` and by the test store,
// never by the programs.
#ifndef VELLUM_TOOLS_SIGNING_RELEASE_SIGNER_H_
#define VELLUM_TOOLS_SIGNING_RELEASE_SIGNER_H_

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The 64-byte detached signature of `data`; nullopt when `pem_private_key`
// is not an Ed25519 private key in PEM form.
std::optional<std::string> SignEd25519(std::string_view pem_private_key, std::string_view data);

// The 64-byte signature of a setup file, over its chunk digests (see
// common/release_signature.h); nullopt as for SignEd25519.
std::optional<std::string> SignSetupFile(std::string_view pem_private_key, std::string_view data);

// The test fixture key (the pair of the built-in release public key), read
// from the source tree; empty when the file cannot be read.
std::string TestReleaseKeyPem();

}  // namespace tools

#endif  // VELLUM_TOOLS_SIGNING_RELEASE_SIGNER_H_
