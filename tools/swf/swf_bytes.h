// SPDX-License-Identifier: MIT
// The byte and bit fields of the SWF file format: little-endian integers,
// zero-terminated UTF-8 strings, and bit-packed fields (unsigned UB, signed
// SB and 16.16 fixed-point FB, written most significant bit first and padded
// to a byte by the next byte field). Not thread-safe; owns its bytes.
#ifndef VELLUM_TOOLS_SWF_SWF_BYTES_H_
#define VELLUM_TOOLS_SWF_SWF_BYTES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tools::swf {

class SwfBytes {
 public:
  SwfBytes& U8(uint32_t value);
  SwfBytes& U16(uint32_t value);
  SwfBytes& S16(int32_t value) { return U16(static_cast<uint16_t>(value)); }
  SwfBytes& U32(uint32_t value);
  SwfBytes& F32(float value);
  // A double as AVM1's Push stores it: the two 32-bit halves of the
  // little-endian value swapped (high half first), as the players read it.
  SwfBytes& PushDouble(double value);
  SwfBytes& String(std::string_view text);  // REQUIRES: no zero byte in `text`
  SwfBytes& Raw(std::string_view bytes);

  // Bit fields. `bits` of 0 writes nothing.
  SwfBytes& Ub(uint32_t value, int bits);
  SwfBytes& Sb(int32_t value, int bits);
  SwfBytes& Fb(double value, int bits) { return Sb(ToFixed(value), bits); }
  // Ends a run of bit fields (the byte fields above do it themselves).
  SwfBytes& Align();

  // The fewest bits an SB (or FB) field needs to hold `value`.
  static int SignedBits(int32_t value);
  static int UnsignedBits(uint32_t value);
  static int32_t ToFixed(double value);  // 16.16

  const std::string& bytes() const { return bytes_; }
  std::string Take() { return Align(), std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
  uint32_t bit_buffer_ = 0;
  int bit_count_ = 0;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_SWF_BYTES_H_
