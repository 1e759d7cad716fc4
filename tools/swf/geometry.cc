// SPDX-License-Identifier: MIT
#include "tools/swf/geometry.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tools::swf {
namespace {

// The widest signed field any of the values needs, so one bit count can serve them all.
int BitsFor(std::initializer_list<int32_t> values) {
  int bits = 0;
  for (int32_t v : values) bits = std::max(bits, SwfBytes::SignedBits(v));
  return bits;
}

}  // namespace

// Twenty twips per pixel, rounded half away from zero: 1.5 px gives 30 and −0.025 px gives −1.
int32_t Twips(double pixels) { return static_cast<int32_t>(std::lround(pixels * 20.0)); }

void Rect::Write(SwfBytes* out) const {
  const int32_t v[4] = {Twips(x_min), Twips(x_max), Twips(y_min), Twips(y_max)};
  // All four edges share the one bit count held in the 5-bit field.
  const int bits = BitsFor({v[0], v[1], v[2], v[3]});
  out->Ub(bits, 5);
  for (int32_t value : v) out->Sb(value, bits);
  out->Align();
}

void Matrix::Write(SwfBytes* out) const {
  // Scale values are written only when one differs from 1, and rotate/skew values only when one is
  // non-zero. Translation is always written.
  const bool has_scale = scale_x != 1 || scale_y != 1;
  out->Ub(has_scale, 1);
  if (has_scale) {
    const int32_t sx = SwfBytes::ToFixed(scale_x), sy = SwfBytes::ToFixed(scale_y);
    const int bits = BitsFor({sx, sy});
    out->Ub(bits, 5).Sb(sx, bits).Sb(sy, bits);
  }
  const bool has_rotate = rotate_skew0 != 0 || rotate_skew1 != 0;
  out->Ub(has_rotate, 1);
  if (has_rotate) {
    const int32_t r0 = SwfBytes::ToFixed(rotate_skew0), r1 = SwfBytes::ToFixed(rotate_skew1);
    const int bits = BitsFor({r0, r1});
    out->Ub(bits, 5).Sb(r0, bits).Sb(r1, bits);
  }
  const int32_t tx = Twips(translate_x), ty = Twips(translate_y);
  const int bits = BitsFor({tx, ty});
  out->Ub(bits, 5).Sb(tx, bits).Sb(ty, bits);
  out->Align();
}

void ColorTransform::WriteWithAlpha(SwfBytes* out) const {
  int32_t mult[4], add_terms[4];
  bool has_mult = false, has_add = false;
  for (int i = 0; i < 4; ++i) {
    // 8.8 fixed point: 1.0 gives 256 and 0.5 gives 128. Multipliers are written only when one
    // differs from 256.
    mult[i] = static_cast<int32_t>(std::lround(multiply[i] * 256));  // 8.8
    add_terms[i] = add[i];
    has_mult |= mult[i] != 256;
    has_add |= add[i] != 0;
  }
  // Starts at 1, so the bit-count field holds 1 even when no terms follow.
  int bits = 1;
  for (int i = 0; i < 4; ++i) {
    if (has_mult) bits = std::max(bits, SwfBytes::SignedBits(mult[i]));
    if (has_add) bits = std::max(bits, SwfBytes::SignedBits(add_terms[i]));
  }
  // The add flag precedes the multiply flag, but the multiply terms are written before the add
  // terms.
  out->Ub(has_add, 1).Ub(has_mult, 1).Ub(bits, 4);
  if (has_mult) for (int32_t m : mult) out->Sb(m, bits);
  if (has_add) for (int32_t a : add_terms) out->Sb(a, bits);
  out->Align();
}

}  // namespace tools::swf
