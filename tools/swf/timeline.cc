// SPDX-License-Identifier: MIT
#include "tools/swf/timeline.h"

#include "tools/swf/swf_bytes.h"
#include "tools/swf/tag_codes.h"

namespace tools::swf {

Timeline& Timeline::Tag(uint16_t code, const std::string& payload, bool long_form) {
  SwfBytes b;
  // Bodies under 63 bytes keep their length in the low 6 bits. Code 26 with a 10-byte body gives
  // 26 << 6 | 10 = 1674.
  if (payload.size() < 0x3f && !long_form) {
    b.U16(static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(payload.size()));
  } else {
    // 0x3f in the length bits marks the long form, followed by a 32-bit length.
    b.U16(static_cast<uint32_t>(code) << 6 | 0x3f).U32(static_cast<uint32_t>(payload.size()));
  }
  tags_ += b.bytes();
  tags_ += payload;
  return *this;
}

Timeline& Timeline::Place(const Placement& placement) {
  std::string payload, error;
  // On failure no tag is written and only the first error is kept.
  if (!PlaceObject2Payload(placement, &payload, &error)) {
    Fail("placing \"" + placement.name + "\": " + error);
    return *this;
  }
  return Tag(tag::kPlaceObject2, payload);
}

Timeline& Timeline::Remove(uint16_t depth) {
  return Tag(tag::kRemoveObject2, SwfBytes().U16(depth).Take());
}

Timeline& Timeline::FrameLabel(const std::string& name) {
  return Tag(tag::kFrameLabel, SwfBytes().String(name).Take());
}

Timeline& Timeline::Actions(const ActionWriter& actions) {
  std::string payload, error;
  if (!actions.Assemble(&payload, &error)) {
    // frames_ + 1 names the frame now being built, because ShowFrame has not yet counted it.
    Fail("frame " + std::to_string(frames_ + 1) + " actions: " + error);
    return *this;
  }
  return Tag(tag::kDoAction, payload);
}

Timeline& Timeline::ShowFrame() {
  // Counts the frame; the ShowFrame tag has an empty body.
  ++frames_;
  return Tag(tag::kShowFrame, {});
}

}  // namespace tools::swf
