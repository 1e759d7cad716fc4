// SPDX-License-Identifier: MIT
#include "tools/signing/release_signer.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "common/release_signature.h"

namespace tools {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

}  // namespace

std::optional<std::string> SignEd25519(std::string_view pem_private_key, std::string_view data) {
  std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(pem_private_key.data(), static_cast<int>(pem_private_key.size())));
  if (!bio) return std::nullopt;
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::nullopt;
  std::string signature(common::kEd25519SignatureBytes, '\0');
  size_t length = signature.size();
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      length != signature.size())
    return std::nullopt;
  return signature;
}

std::optional<std::string> SignSetupFile(std::string_view pem_private_key, std::string_view data) {
  std::vector<common::Sha256Digest> digests = common::SetupChunkDigests(data);
  if (digests.size() != common::SetupChunkCount(data.size())) return std::nullopt;
  return SignEd25519(pem_private_key, common::SetupSignedMessage(data.size(), digests));
}

std::string TestReleaseKeyPem() {
  std::ifstream in(VELLUM_TEST_SIGNING_KEY, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tools
