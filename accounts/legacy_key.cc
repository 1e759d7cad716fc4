// SPDX-License-Identifier: MIT
#include "accounts/legacy_key.h"

namespace accounts {

std::string DecodeLegacyKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // The shift is half the range, so it undoes itself.
    if (u >= 0x21 && u <= 0x7E) c = static_cast<char>(0x21 + (u - 0x21 + 47) % 94);
  }
  return out;
}

}  // namespace accounts
