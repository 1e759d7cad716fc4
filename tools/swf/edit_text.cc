// SPDX-License-Identifier: MIT
#include "tools/swf/edit_text.h"

#include "tools/swf/swf_bytes.h"

namespace tools::swf {

std::string DeviceFont::Payload(uint16_t id) const {
  SwfBytes b;
  // Flags: no layout, not Shift-JIS, not small text, not ANSI, narrow offsets,
  // wide (UCS-2) codes, then italic and bold.
  b.U16(id).U8(0x04 | (italic ? 0x02 : 0) | (bold ? 0x01 : 0)).U8(language);
  b.U8(static_cast<uint32_t>(name.size())).Raw(name);
  // No glyphs: an empty offset table, then the code table's offset (from
  // the offset table's start: just past this field) and an empty code table.
  b.U16(0).U16(2);
  return b.Take();
}

std::string EditText::Payload(uint16_t id) const {
  SwfBytes b;
  b.U16(id);
  bounds.Write(&b);
  const bool has_layout = align != Align::kLeft;
  b.Ub(!text.empty(), 1).Ub(word_wrap, 1).Ub(multiline, 1).Ub(password, 1);
  b.Ub(read_only, 1).Ub(1, 1).Ub(max_length > 0, 1).Ub(font != 0, 1);
  b.Ub(0, 1).Ub(auto_size, 1).Ub(has_layout, 1).Ub(!selectable, 1);
  b.Ub(border, 1).Ub(0, 1).Ub(html, 1).Ub(0, 1);
  if (font != 0) b.U16(font).U16(static_cast<uint32_t>(Twips(font_size)));
  color.WriteRgba(&b);
  if (max_length > 0) b.U16(static_cast<uint32_t>(max_length));
  if (has_layout) b.U8(static_cast<uint32_t>(align)).U16(0).U16(0).U16(0).S16(0);
  b.String(variable);
  if (!text.empty()) b.String(text);
  return b.Take();
}

}  // namespace tools::swf
