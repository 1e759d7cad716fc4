// SPDX-License-Identifier: MIT
#include "common/release_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace common {
namespace {

// The pair of this key signs releases; its private half never enters the
// programs (the test store's fixture key pairs with it, see tools/signing/).
constexpr uint8_t kReleasePublicKey[kEd25519PublicKeyBytes] = {
    0x81, 0x3a, 0xe6, 0x1f, 0xc2, 0xa7, 0xdd, 0xae, 0x60, 0xe4, 0x5c,
    0x8e, 0x33, 0xa6, 0x8b, 0x4b, 0x5d, 0x31, 0x52, 0xf2, 0x84, 0xff,
    0x13, 0x87, 0xa9, 0x34, 0x9b, 0x22, 0x49, 0x92, 0xca, 0x80};

// Deleters that let unique_ptr free the OpenSSL objects on every return path.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct HashFree {
  void operator()(EVP_MD* hash) const { EVP_MD_free(hash); }
};

// Most significant byte first: value 0x0102 with 4 bytes gives 00 00 01 02.
void AppendBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::span<const uint8_t, kEd25519PublicKeyBytes> ReleasePublicKey() {
  return std::span<const uint8_t, kEd25519PublicKeyBytes>(kReleasePublicKey);
}

bool VerifyEd25519Signature(std::span<const uint8_t, kEd25519PublicKeyBytes> public_key,
                            std::string_view data, std::string_view signature) {
  // The length is checked before any OpenSSL work is done.
  if (signature.size() != kEd25519SignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  // Ed25519 is set up with no digest and verified in one call, since the algorithm hashes the
  // whole message itself.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

bool VerifyReleaseSignature(std::string_view data, std::string_view signature) {
  return VerifyEd25519Signature(ReleasePublicKey(), data, signature);
}

// Example: a length of 100000 bytes has 2 chunks, so the message is the tag, 8 length bytes, 4
// chunk-size bytes and 64 digest bytes.
std::string SetupSignedMessage(uint64_t length, std::span<const Sha256Digest> chunk_digests) {
  std::string message(kSetupSignatureTag);
  AppendBigEndian(message, length, 8);
  AppendBigEndian(message, kSetupChunkBytes, 4);
  for (const Sha256Digest& digest : chunk_digests)
    message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  return message;
}

// One hasher whose run is the whole of `data`, so every chunk, including a short last one, gets
// its digest.
std::vector<Sha256Digest> SetupChunkDigests(std::string_view data) {
  SetupChunkHasher hasher(data.size());
  hasher.Update(data);
  return hasher.Digests();
}

bool VerifySetupSignature(uint64_t length, std::span<const Sha256Digest> chunk_digests,
                          std::string_view signature) {
  // A list with a digest too many or too few fails before any signature work.
  if (chunk_digests.size() != SetupChunkCount(length)) return false;
  return VerifyReleaseSignature(SetupSignedMessage(length, chunk_digests), signature);
}

struct SetupChunkHasher::Context {
  std::unique_ptr<EVP_MD, HashFree> sha256{EVP_MD_fetch(nullptr, "SHA256", nullptr)};
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest{EVP_MD_CTX_new()};
};

// If SHA-256 or the context could not be created, failed_ is set, Update does nothing and Digests
// returns an empty list.
SetupChunkHasher::SetupChunkHasher(uint64_t length)
    : left_(length), in_chunk_(0), context_(std::make_unique<Context>()) {
  failed_ = !context_->sha256 || !context_->digest;
  digests_.reserve(SetupChunkCount(length));
}

SetupChunkHasher::~SetupChunkHasher() = default;

void SetupChunkHasher::Update(std::string_view bytes) {
  EVP_MD_CTX* digest = context_->digest.get();
  while (!bytes.empty() && left_ > 0 && !failed_) {
    // in_chunk_ of 0 means no chunk is open, so a new SHA-256 starts here.
    if (in_chunk_ == 0 && EVP_DigestInit_ex2(digest, context_->sha256.get(), nullptr) != 1) {
      failed_ = true;
      return;
    }
    // The least of the bytes given, the bytes left in the run and the room left in the chunk.
    // Example: 60000 bytes into a 65536-byte chunk with 10000 bytes given, 5536 close the chunk
    // and the next pass opens a new one with the other 4464.
    const size_t take = static_cast<size_t>(
        std::min<uint64_t>({bytes.size(), left_, kSetupChunkBytes - in_chunk_}));
    if (EVP_DigestUpdate(digest, bytes.data(), take) != 1) {
      failed_ = true;
      return;
    }
    bytes.remove_prefix(take);
    in_chunk_ += take;
    left_ -= take;
    // A chunk closes when it is full or the run ends, so only the last chunk may be shorter.
    if (in_chunk_ == kSetupChunkBytes || left_ == 0) {
      Sha256Digest& out = digests_.emplace_back();
      unsigned int size = 0;
      // A digest of any size other than 32 bytes also counts as a failure.
      failed_ = EVP_DigestFinal_ex(digest, out.data(), &size) != 1 || size != out.size();
      in_chunk_ = 0;
    }
  }
}

std::vector<Sha256Digest> SetupChunkHasher::Digests() const {
  // The list is returned only once every byte of the run has been hashed; a partial list is never
  // handed out.
  if (failed_ || left_ > 0) return {};
  return digests_;
}

}  // namespace common
