// SPDX-License-Identifier: MIT
// The bridge's action records, assembled by hand (the toolkit that writes
// movies lives above this library). In ActionScript terms:
//
//   flash.external.ExternalInterface.addCallback("VellumSetVariable", null,
//       function (name, value) { set(name, String(value)); });
//   flash.external.ExternalInterface.addCallback("VellumGotoFrame", null,
//       function (target, frame) {
//         if (typeof eval(target) === "movieclip") {
//           tellTarget (target) { gotoAndStop(frame + 1); }
//         }
//       });
//
// Both functions keep their parameters in registers 1 and 2, so no name a
// caller passes can meet a local variable. Numbers are little-endian; an
// action code of 0x80 or more is followed by the length of its operands.
// tools/swf/movie_bridge_test.cc checks these bytes against the toolkit's
// assembler, and the toolkit's parser check decodes them.
#include <string_view>

#include "bookfile/movie_bridge.h"

namespace bookfile {
namespace {

constexpr char kBridge[] =
    // function (name, value): DefineFunction2, 21 bytes of operands: no name,
    // 2 parameters, 3 registers, flags 0x2A00 (no `super`, `arguments` or
    // `this`), r1 "name", r2 "value", 9 bytes of body.
    "\x8E\x15\x00"
    "\x00"
    "\x02\x00"
    "\x03"
    "\x2A\x00"
    "\x01" "name\0"
    "\x02" "value\0"
    "\x09\x00"
    // Body: Push r1, r2; ToString; SetVariable.
    "\x96\x04\x00" "\x04\x01" "\x04\x02"
    "\x4B"
    "\x1D"
    // Push null, "VellumSetVariable", 3 (integer), "flash".
    "\x96\x20\x00"
    "\x02"
    "\x00" "VellumSetVariable\0"
    "\x07" "\x03\x00\x00\x00"
    "\x00" "flash\0"
    // GetVariable; Push "external"; GetMember; Push "ExternalInterface";
    // GetMember; Push "addCallback"; CallMethod; Pop.
    "\x1C"
    "\x96\x0A\x00" "\x00" "external\0"
    "\x4E"
    "\x96\x13\x00" "\x00" "ExternalInterface\0"
    "\x4E"
    "\x96\x0D\x00" "\x00" "addCallback\0"
    "\x52"
    "\x17"

    // function (target, frame): 23 bytes of operands, r1 "target", r2
    // "frame", 50 bytes of body.
    "\x8E\x17\x00"
    "\x00"
    "\x02\x00"
    "\x03"
    "\x2A\x00"
    "\x01" "target\0"
    "\x02" "frame\0"
    "\x32\x00"
    // Body: Push r1; GetVariable; TypeOf; Push "movieclip"; StrictEquals;
    // Not; If +22 (past the goto below).
    "\x96\x02\x00" "\x04\x01"
    "\x1C"
    "\x44"
    "\x96\x0B\x00" "\x00" "movieclip\0"
    "\x66"
    "\x12"
    "\x9D\x02\x00" "\x16\x00"
    // Push r1; SetTarget2; Push r2; Increment; GotoFrame2 (stop); Push "";
    // SetTarget2.
    "\x96\x02\x00" "\x04\x01"
    "\x20"
    "\x96\x02\x00" "\x04\x02"
    "\x50"
    "\x9F\x01\x00" "\x00"
    "\x96\x02\x00" "\x00" "\0"
    "\x20"
    // Push null, "VellumGotoFrame", 3, "flash"; then as above.
    "\x96\x1E\x00"
    "\x02"
    "\x00" "VellumGotoFrame\0"
    "\x07" "\x03\x00\x00\x00"
    "\x00" "flash\0"
    "\x1C"
    "\x96\x0A\x00" "\x00" "external\0"
    "\x4E"
    "\x96\x13\x00" "\x00" "ExternalInterface\0"
    "\x4E"
    "\x96\x0D\x00" "\x00" "addCallback\0"
    "\x52"
    "\x17"
    // End of actions.
    "\x00";

}  // namespace

std::string_view MovieBridgeActions() { return std::string_view(kBridge, sizeof(kBridge) - 1); }

}  // namespace bookfile
