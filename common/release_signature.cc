// SPDX-License-Identifier: MIT
#include "common/release_signature.h"

#include <openssl/evp.h>

#include <memory>

namespace common {
namespace {

// The pair of this key signs releases; its private half never enters the
// programs (the test store's fixture key pairs with it, see tools/signing/).
constexpr uint8_t kReleasePublicKey[kEd25519PublicKeyBytes] = {
    0x81, 0x3a, 0xe6, 0x1f, 0xc2, 0xa7, 0xdd, 0xae, 0x60, 0xe4, 0x5c,
    0x8e, 0x33, 0xa6, 0x8b, 0x4b, 0x5d, 0x31, 0x52, 0xf2, 0x84, 0xff,
    0x13, 0x87, 0xa9, 0x34, 0x9b, 0x22, 0x49, 0x92, 0xca, 0x80};

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::span<const uint8_t, kEd25519PublicKeyBytes> ReleasePublicKey() {
  return std::span<const uint8_t, kEd25519PublicKeyBytes>(kReleasePublicKey);
}

bool VerifyEd25519Signature(std::span<const uint8_t, kEd25519PublicKeyBytes> public_key,
                            std::string_view data, std::string_view signature) {
  if (signature.size() != kEd25519SignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

bool VerifyReleaseSignature(std::string_view data, std::string_view signature) {
  return VerifyEd25519Signature(ReleasePublicKey(), data, signature);
}

}  // namespace common
