// SPDX-License-Identifier: MIT
// The numbers of the SWF tags the toolkit writes.
#ifndef VELLUM_TOOLS_SWF_TAG_CODES_H_
#define VELLUM_TOOLS_SWF_TAG_CODES_H_

#include <cstdint>

namespace tools::swf::tag {

// Timeline::Tag packs each code into the tag header above a 6-bit length. End closes a tag list.
inline constexpr uint16_t kEnd = 0;
inline constexpr uint16_t kShowFrame = 1;
inline constexpr uint16_t kSetBackgroundColor = 9;
inline constexpr uint16_t kDoAction = 12;
inline constexpr uint16_t kDefineBitsLossless = 20;
// Timeline::Place writes this tag with the body from PlaceObject2Payload.
inline constexpr uint16_t kPlaceObject2 = 26;
inline constexpr uint16_t kRemoveObject2 = 28;
// The tag whose body Shape::Payload builds: RGBA colours and 32-bit fill counts.
inline constexpr uint16_t kDefineShape3 = 32;
// The lossless bitmap tag whose colours carry alpha.
inline constexpr uint16_t kDefineBitsLossless2 = 36;
inline constexpr uint16_t kDefineEditText = 37;
inline constexpr uint16_t kDefineSprite = 39;
inline constexpr uint16_t kFrameLabel = 43;
inline constexpr uint16_t kDefineFont2 = 48;
inline constexpr uint16_t kFileAttributes = 69;

}  // namespace tools::swf::tag

#endif  // VELLUM_TOOLS_SWF_TAG_CODES_H_
