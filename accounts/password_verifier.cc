// SPDX-License-Identifier: MIT
#include "accounts/password_verifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <optional>

#include "common/codecs.h"

namespace accounts {
namespace {

constexpr std::string_view kPrefix = "$pbkdf2-sha256$";
constexpr int kDefaultIterations = 600000;  // current guidance for PBKDF2-HMAC-SHA256
constexpr int kMaxIterations = 10000000;    // refuse verifiers that would stall a sign-in
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;

// When above 0, this replaces kDefaultIterations for new verifiers; it is atomic so that threads
// can read it while a test sets it.
std::atomic<int> test_iterations{0};

// The decoded parts of a verifier; once Parse succeeds, salt holds exactly 16 raw bytes and hash
// exactly 32.
struct Parsed {
  int iterations = 0;
  std::string salt;
  std::string hash;
};

// Base64 of exactly `size` bytes without padding noise or line breaks.
std::optional<std::string> DecodeField(std::string_view text, size_t size) {
  // The expected base64 length: 16 bytes give (16+2)/3*4 = 24 characters and 32 bytes give 44.
  if (text.size() != (size + 2) / 3 * 4) return std::nullopt;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/' || c == '=';
    // Any other character, including a third '$', rejects the field.
    if (!ok) return std::nullopt;
  }
  std::string bytes = common::DecodeBase64(text);
  // The decoded length is checked as well, because the right character count alone does not fix
  // the byte count.
  if (bytes.size() != size) return std::nullopt;
  return bytes;
}

std::optional<Parsed> Parse(std::string_view text) {
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // Splits the rest at its first two '$' into iterations and salt, and treats everything after the
  // second '$' as the hash.
  size_t a = text.find('$');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = text.find('$', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  Parsed parsed;
  std::string_view count = text.substr(0, a);
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), parsed.iterations);
  // The count must consume every character and lie in 1..10,000,000; "1x0" stops early and fails,
  // and so does "0".
  if (ec != std::errc() || end != count.data() + count.size() || parsed.iterations < 1 ||
      parsed.iterations > kMaxIterations)
    return std::nullopt;
  auto salt = DecodeField(text.substr(a + 1, b - a - 1), kSaltSize);
  auto hash = DecodeField(text.substr(b + 1), kHashSize);
  if (!salt || !hash) return std::nullopt;
  parsed.salt = std::move(*salt);
  parsed.hash = std::move(*hash);
  return parsed;
}

std::optional<std::string> Derive(std::string_view password, const std::string& salt,
                                  int iterations) {
  // Exactly 32 bytes are derived; PKCS5_PBKDF2_HMAC returns 1 on success.
  std::string out(kHashSize, '\0');
  int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(out.size()),
                             reinterpret_cast<unsigned char*>(out.data()));
  if (ok != 1) return std::nullopt;
  return out;
}

}  // namespace

std::string MakePasswordVerifier(std::string_view password) {
  // An empty password yields no verifier, and CheckPassword likewise refuses an empty password.
  if (password.empty()) return std::string();
  std::string salt(kSaltSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    return std::string();
  int iterations = test_iterations.load();
  // A setting of 0 or less, which is the starting state, means 600,000 iterations.
  if (iterations <= 0) iterations = kDefaultIterations;
  auto hash = Derive(password, salt, iterations);
  if (!hash) return std::string();
  // With 1000 iterations the result reads "$pbkdf2-sha256$1000$", then 24 characters of salt, a
  // "$", and 44 characters of hash.
  return std::string(kPrefix) + std::to_string(iterations) + "$" + common::EncodeBase64(salt) +
         "$" + common::EncodeBase64(*hash);
}

bool IsPasswordVerifier(std::string_view text) { return Parse(text).has_value(); }

bool CheckPassword(std::string_view password, std::string_view verifier) {
  if (password.empty()) return false;
  auto parsed = Parse(verifier);
  if (!parsed) return false;
  auto hash = Derive(password, parsed->salt, parsed->iterations);
  // Both buffers hold 32 bytes here, because Derive makes 32 and Parse accepted only a 32-byte
  // hash.
  return hash && CRYPTO_memcmp(hash->data(), parsed->hash.data(), kHashSize) == 0;
}

void TEST_SetVerifierIterations(int iterations) { test_iterations = iterations; }

}  // namespace accounts
