// SPDX-License-Identifier: MIT
// Checks of the detached Ed25519 signatures that come with everything the
// suite installs from the network (update lists, the reader's setup file).
// The release public key is built in on purpose: a key read from a file could
// be replaced by anyone who can write that file.
//
// Update lists are signed as they stand. A setup file is signed chunk by
// chunk, so that a download can be hashed as its bytes arrive and checked
// the moment the last one is in: the file is cut into chunks of
// kSetupChunkBytes (the last one shorter), and the signature covers the
// message SetupSignedMessage builds from the file's length and the SHA-256 of
// every chunk in order. Its domain tag keeps a signature of one kind from
// passing for the other.
//
// Thread-safe: the functions keep no state; a SetupChunkHasher belongs to one
// thread at a time.
#ifndef VELLUM_COMMON_RELEASE_SIGNATURE_H_
#define VELLUM_COMMON_RELEASE_SIGNATURE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// --- Setup files ---------------------------------------------------------------

// Small enough that five parts of whole chunks stay within a chunk of even
// shares: the slowest part sets the pace of a throttled download.
inline constexpr uint64_t kSetupChunkBytes = 64 << 10;
inline constexpr std::string_view kSetupSignatureTag = "vellum-setup-chunks-v1\n";

using Sha256Digest = std::array<uint8_t, 32>;

// The number of chunks of a file of `length` bytes.
constexpr uint64_t SetupChunkCount(uint64_t length) {
  return length / kSetupChunkBytes + (length % kSetupChunkBytes != 0);
}

// The signed message: the tag, the length (8 bytes) and the chunk size
// (4 bytes), both big-endian, then the chunk digests in order.
std::string SetupSignedMessage(uint64_t length, std::span<const Sha256Digest> chunk_digests);

// The digests of every chunk of `data`, in order.
std::vector<Sha256Digest> SetupChunkDigests(std::string_view data);

// True when `signature` is the release signature of a file of `length`
// bytes whose chunks have `chunk_digests`; false as well when their number
// does not fit the length.
bool VerifySetupSignature(uint64_t length, std::span<const Sha256Digest> chunk_digests,
                          std::string_view signature);

// Hashes a run of whole chunks as its bytes arrive, in order: the run begins
// at a chunk boundary and is `length` bytes long, so that it ends at a
// boundary or at the end of the file. Each chunk's digest is taken the moment
// its last byte arrives.
class SetupChunkHasher {
 public:
  explicit SetupChunkHasher(uint64_t length);
  ~SetupChunkHasher();
  SetupChunkHasher(const SetupChunkHasher&) = delete;
  SetupChunkHasher& operator=(const SetupChunkHasher&) = delete;

  // Hashes the run's next bytes; those past its length are ignored.
  void Update(std::string_view bytes);

  // The digests of the run's chunks once all its bytes arrived (and every
  // hash succeeded); empty before, or after a failure.
  std::vector<Sha256Digest> Digests() const;

 private:
  struct Context;
  uint64_t left_;      // bytes of the run not yet hashed
  uint64_t in_chunk_;  // bytes of the current chunk hashed so far
  bool failed_ = false;
  std::unique_ptr<Context> context_;
  std::vector<Sha256Digest> digests_;
};

}  // namespace common

#endif  // VELLUM_COMMON_RELEASE_SIGNATURE_H_
