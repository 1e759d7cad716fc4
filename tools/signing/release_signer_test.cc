// SPDX-License-Identifier: MIT
#include "tools/signing/release_signer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/release_signature.h"

namespace tools {
namespace {

// A fresh Ed25519 key in PEM form, and its raw public half.
struct OtherKey {
  std::string pem;
  std::array<uint8_t, common::kEd25519PublicKeyBytes> public_key{};
};

OtherKey MakeOtherKey() {
  OtherKey other;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* bytes = nullptr;
  long length = BIO_get_mem_data(bio, &bytes);
  other.pem.assign(bytes, static_cast<size_t>(length));
  size_t public_length = other.public_key.size();
  EVP_PKEY_get_raw_public_key(key, other.public_key.data(), &public_length);
  BIO_free(bio);
  EVP_PKEY_free(key);
  return other;
}

TEST(ReleaseSignature, FixtureKeySignsWhatTheBuiltInKeyAccepts) {
  std::string key = TestReleaseKeyPem();
  ASSERT_FALSE(key.empty());
  const std::string list = "<UpdateList serial=\"7\"/>";
  auto signature = SignEd25519(key, list);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), common::kEd25519SignatureBytes);
  EXPECT_TRUE(common::VerifyReleaseSignature(list, *signature));
}

TEST(ReleaseSignature, RefusesChangedDataCutSignaturesAndOtherKeys) {
  const std::string list = "<UpdateList serial=\"7\"/>";
  std::string signature = *SignEd25519(TestReleaseKeyPem(), list);

  EXPECT_FALSE(common::VerifyReleaseSignature("<UpdateList serial=\"8\"/>", signature));
  EXPECT_FALSE(common::VerifyReleaseSignature(list, signature.substr(1)));
  EXPECT_FALSE(common::VerifyReleaseSignature(list, signature + "x"));
  EXPECT_FALSE(common::VerifyReleaseSignature(list, ""));
  std::string flipped = signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  EXPECT_FALSE(common::VerifyReleaseSignature(list, flipped));

  OtherKey other = MakeOtherKey();
  std::string foreign = *SignEd25519(other.pem, list);
  EXPECT_FALSE(common::VerifyReleaseSignature(list, foreign));
  EXPECT_TRUE(common::VerifyEd25519Signature(other.public_key, list, foreign));
}

TEST(ReleaseSignature, SignerRefusesWhatIsNotAnEd25519Key) {
  EXPECT_FALSE(SignEd25519("", "data"));
  EXPECT_FALSE(SignEd25519("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "x"));
  EVP_PKEY* rsa = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, rsa, nullptr, nullptr, 0, nullptr, nullptr);
  char* bytes = nullptr;
  long length = BIO_get_mem_data(bio, &bytes);
  std::string pem(bytes, static_cast<size_t>(length));
  BIO_free(bio);
  EVP_PKEY_free(rsa);
  EXPECT_FALSE(SignEd25519(pem, "data"));
}

std::string RandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(SetupSignature, ChunksHashedPieceByPieceMatchTheWholeFile) {
  const uint64_t chunk = common::kSetupChunkBytes;
  for (uint64_t length : {uint64_t{1}, chunk, 2 * chunk, 2 * chunk + 1}) {
    const std::string data = RandomBytes(length);
    const std::vector<common::Sha256Digest> whole = common::SetupChunkDigests(data);
    ASSERT_EQ(whole.size(), common::SetupChunkCount(length)) << length;
    // Pieces that straddle the chunk boundaries, as a network hands them over.
    for (size_t piece : {size_t{1} << 12 | 1, size_t{chunk + 1}}) {
      common::SetupChunkHasher hasher(length);
      for (size_t at = 0; at < data.size(); at += piece) {
        EXPECT_TRUE(hasher.Digests().empty());
        hasher.Update(std::string_view(data).substr(at, piece));
      }
      EXPECT_EQ(hasher.Digests(), whole) << length << " in pieces of " << piece;
    }
  }
  // A run that ends at a boundary hashes as the same chunks of the file.
  const std::string data = RandomBytes(3 * chunk);
  common::SetupChunkHasher second(chunk);
  second.Update(std::string_view(data).substr(chunk, 2 * chunk));
  ASSERT_EQ(second.Digests().size(), 1u);
  EXPECT_EQ(second.Digests()[0], common::SetupChunkDigests(data)[1]);
}

TEST(SetupSignature, CoversTheLengthEveryChunkAndItsOwnKind) {
  const std::string data = RandomBytes(2 * common::kSetupChunkBytes + 10);
  const std::string key = TestReleaseKeyPem();
  const std::string signature = *SignSetupFile(key, data);
  std::vector<common::Sha256Digest> digests = common::SetupChunkDigests(data);
  EXPECT_TRUE(common::VerifySetupSignature(data.size(), digests, signature));

  EXPECT_FALSE(common::VerifySetupSignature(data.size() - 1, digests, signature));
  EXPECT_FALSE(common::VerifySetupSignature(data.size(), {digests.begin(), 2}, signature));
  std::vector<common::Sha256Digest> changed = digests;
  changed[1][31] ^= 1;
  EXPECT_FALSE(common::VerifySetupSignature(data.size(), changed, signature));
  // Neither kind passes for the other.
  EXPECT_FALSE(common::VerifySetupSignature(data.size(), digests, *SignEd25519(key, data)));
  EXPECT_FALSE(common::VerifyReleaseSignature(data, signature));
  EXPECT_FALSE(common::VerifySetupSignature(
      data.size(), digests, *SignSetupFile(MakeOtherKey().pem, data)));
}

}  // namespace
}  // namespace tools
