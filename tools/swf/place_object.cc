// SPDX-License-Identifier: MIT
#include "tools/swf/place_object.h"

#include "tools/swf/swf_bytes.h"

namespace tools::swf {
namespace {

void WriteEvents(uint32_t events, SwfBytes* b) {
  // Stored as four bytes in the order of the bits' definitions: the byte
  // with Load..KeyUp first.
  b->U8(events >> 24).U8(events >> 16).U8(events >> 8).U8(events);
}

}  // namespace

bool PlaceObject2Payload(const Placement& p, std::string* out, std::string* error) {
  SwfBytes b;
  uint8_t flags = 0;
  // Each optional field sets its flag bit, and the fields are written below in the same fixed
  // order, so the bits and the writes must stay in step.
  if (!p.clip_actions.empty()) flags |= 0x80;
  if (!p.name.empty()) flags |= 0x20;
  if (p.color) flags |= 0x08;
  if (p.matrix) flags |= 0x04;
  if (p.character) flags |= 0x02;
  if (p.move) flags |= 0x01;
  b.U8(flags).U16(p.depth);
  if (p.character) b.U16(*p.character);
  if (p.matrix) p.matrix->Write(&b);
  if (p.color) p.color->WriteWithAlpha(&b);
  if (!p.name.empty()) b.String(p.name);
  if (!p.clip_actions.empty()) {
    // The clip-actions block opens with a reserved 16-bit zero and the union of every handler's
    // event bits.
    uint32_t all = 0;
    for (const ClipAction& a : p.clip_actions) all |= a.events;
    b.U16(0);
    WriteEvents(all, &b);
    for (const ClipAction& a : p.clip_actions) {
      std::string actions;
      if (!a.actions.Assemble(&actions, error)) return false;
      // A key-press handler's size counts its key-code byte: 10 bytes of actions give a size of
      // 11.
      const bool key = a.events & kEventKeyPress;
      WriteEvents(a.events, &b);
      b.U32(static_cast<uint32_t>(actions.size() + (key ? 1 : 0)));
      if (key) b.U8(a.key_code);
      b.Raw(actions);
    }
    // A 32-bit zero of event bits ends the handler list.
    b.U32(0);
  }
  *out = b.Take();
  return true;
}

}  // namespace tools::swf
