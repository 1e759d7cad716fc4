// SPDX-License-Identifier: MIT
// PlaceObject2: puts a character on a timeline's depth (or changes what
// stands there), with an optional matrix, colour transform, instance name
// and clip actions (handlers for a clip's events, each its own action block).
#ifndef VELLUM_TOOLS_SWF_PLACE_OBJECT_H_
#define VELLUM_TOOLS_SWF_PLACE_OBJECT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/swf/action_writer.h"
#include "tools/swf/geometry.h"

namespace tools::swf {

// The 32 event bits of a clip action (movies of version 6 and later).
enum ClipEvent : uint32_t {
  kEventLoad = 1u << 24, kEventEnterFrame = 1u << 25, kEventUnload = 1u << 26,
  kEventMouseMove = 1u << 27, kEventMouseDown = 1u << 28, kEventMouseUp = 1u << 29,
  kEventKeyDown = 1u << 30, kEventKeyUp = 1u << 31,
  kEventData = 1u << 16, kEventInitialize = 1u << 17, kEventPress = 1u << 18,
  kEventRelease = 1u << 19, kEventReleaseOutside = 1u << 20, kEventRollOver = 1u << 21,
  kEventRollOut = 1u << 22, kEventDragOver = 1u << 23,
  kEventDragOut = 1u << 8, kEventKeyPress = 1u << 9, kEventConstruct = 1u << 10,
};

struct ClipAction {
  uint32_t events = 0;   // ClipEvent bits
  uint8_t key_code = 0;  // with kEventKeyPress: the key
  ActionWriter actions{};
};

struct Placement {
  uint16_t depth = 1;
  std::optional<uint16_t> character{};  // none: change what stands at `depth`
  bool move = false;                    // replace or change what stands there
  std::optional<Matrix> matrix{};
  std::optional<ColorTransform> color{};
  std::string name{};
  std::vector<ClipAction> clip_actions{};
};

// The tag's body. False, with `*error` set, when an action block does not
// assemble.
bool PlaceObject2Payload(const Placement& placement, std::string* out, std::string* error);

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_PLACE_OBJECT_H_
