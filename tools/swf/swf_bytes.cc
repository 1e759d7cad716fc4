// SPDX-License-Identifier: MIT
#include "tools/swf/swf_bytes.h"

#include <cmath>
#include <cstring>

namespace tools::swf {

SwfBytes& SwfBytes::U8(uint32_t value) {
  // Aligning first flushes pending bit fields, padded with zeros, before any byte field.
  Align();
  bytes_.push_back(static_cast<char>(value & 0xff));
  return *this;
}

// Little-endian: the low byte goes first.
SwfBytes& SwfBytes::U16(uint32_t value) { return U8(value).U8(value >> 8); }

SwfBytes& SwfBytes::U32(uint32_t value) { return U16(value & 0xffff).U16(value >> 16); }

SwfBytes& SwfBytes::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return U32(bits);
}

SwfBytes& SwfBytes::PushDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return U32(static_cast<uint32_t>(bits >> 32)).U32(static_cast<uint32_t>(bits));
}

SwfBytes& SwfBytes::String(std::string_view text) {
  Align();
  bytes_.append(text);
  bytes_.push_back('\0');
  return *this;
}

SwfBytes& SwfBytes::Raw(std::string_view bytes) {
  Align();
  bytes_.append(bytes);
  return *this;
}

// Writes the low `bits` bits of value, most significant first, and drops any higher bits. Each
// byte is pushed once 8 bits have gathered.
SwfBytes& SwfBytes::Ub(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    bit_buffer_ = bit_buffer_ << 1 | ((value >> i) & 1);
    if (++bit_count_ == 8) {
      bytes_.push_back(static_cast<char>(bit_buffer_));
      bit_buffer_ = 0;
      bit_count_ = 0;
    }
  }
  return *this;
}

// Truncated two's complement: Sb(-1, 1) writes a single 1 bit.
SwfBytes& SwfBytes::Sb(int32_t value, int bits) { return Ub(static_cast<uint32_t>(value), bits); }

SwfBytes& SwfBytes::Align() {
  if (bit_count_ > 0) Ub(0, 8 - bit_count_);
  return *this;
}

// 0 needs 0 bits and 5 needs 3.
int SwfBytes::UnsignedBits(uint32_t value) {
  int bits = 0;
  while (value) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

int SwfBytes::SignedBits(int32_t value) {
  if (value == 0) return 0;
  // Negative values count the bits of their complement. For -4, ~(-4) is 3, which takes 2 bits
  // plus the sign bit: 3 bits, written as 100.
  const uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return UnsignedBits(magnitude) + 1;
}

// Rounds to 16.16: 1.5 becomes 98304.
int32_t SwfBytes::ToFixed(double value) { return static_cast<int32_t>(std::lround(value * 65536.0)); }

}  // namespace tools::swf
