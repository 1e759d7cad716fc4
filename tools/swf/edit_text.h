// SPDX-License-Identifier: MIT
// Text fields (DefineEditText) and the device fonts they name (DefineFont2
// without glyphs: the player draws the text with a font of its own, "_sans",
// "_serif" or "_typewriter" being the portable names).
#ifndef VELLUM_TOOLS_SWF_EDIT_TEXT_H_
#define VELLUM_TOOLS_SWF_EDIT_TEXT_H_

#include <cstdint>
#include <string>

#include "tools/swf/geometry.h"

namespace tools::swf {

struct DeviceFont {
  std::string name = "_sans";
  bool bold = false;
  bool italic = false;
  // 1 Latin, 2 Japanese, 3 Korean, 4 Simplified Chinese, 5 Traditional Chinese.
  uint8_t language = 1;
  std::string Payload(uint16_t id) const;
};

struct EditText {
  Rect bounds;
  uint16_t font = 0;  // a DeviceFont's id; 0: the player's default font
  double font_size = 12;  // pixels
  Color color = Color::Rgb(0x000000);
  std::string variable;  // the timeline variable that holds the text
  std::string text;      // the first text
  int max_length = 0;    // 0: no limit
  enum class Align { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 } align = Align::kLeft;
  bool word_wrap = false;
  bool multiline = false;
  bool password = false;
  bool read_only = false;
  bool selectable = true;
  bool border = false;
  bool html = false;
  bool auto_size = false;

  std::string Payload(uint16_t id) const;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_EDIT_TEXT_H_
