// SPDX-License-Identifier: MIT
#include "common/random_token.h"

#include <openssl/rand.h>

#include <random>
#include <vector>

namespace common {

std::string RandomHexToken(size_t bytes) {
  std::vector<unsigned char> data(bytes);
  // If OpenSSL's generator fails, each byte is taken from std::random_device instead, one call per
  // byte cut to its low eight bits. The count is passed to OpenSSL as an int.
  if (RAND_bytes(data.data(), static_cast<int>(data.size())) != 1) {
    std::random_device device;
    for (unsigned char& b : data) b = static_cast<unsigned char>(device());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes * 2);
  for (unsigned char b : data) {
    // High half first: 0xa5 becomes "a5".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace common
