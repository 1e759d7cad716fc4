// SPDX-License-Identifier: MIT
// Layout: ELF64 little-endian header (64 bytes), the note (36 bytes), padding
// to 8, two section headers (the null one and the note's), then the payload.
#include "platform/testing/versioned_file.h"

#include <cstdint>

namespace platform::testing {
namespace {

void Put(std::string& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string VersionedFileBytes(const FileVersion& version, std::string_view payload) {
  constexpr size_t kNoteAt = 64, kNoteSize = 36, kSectionsAt = 104, kSectionSize = 64;
  std::string out(kSectionsAt + 2 * kSectionSize, '\0');
  out.replace(0, 4, "\x7f" "ELF");
  out[4] = 2;  // 64-bit
  out[5] = 1;  // little-endian
  out[6] = 1;  // ELF version
  Put(out, 16, 3, 2);             // shared object
  Put(out, 20, 1, 4);             // version
  Put(out, 40, kSectionsAt, 8);   // section headers
  Put(out, 52, 64, 2);            // header size
  Put(out, 58, kSectionSize, 2);  // section header size
  Put(out, 60, 2, 2);             // section count

  Put(out, kNoteAt, 7, 4);
  Put(out, kNoteAt + 4, 16, 4);
  Put(out, kNoteAt + 8, kVersionNoteType, 4);
  out.replace(kNoteAt + 12, 7, kVersionNoteName, 7);
  const uint16_t parts[4] = {version.major, version.minor, version.build, version.revision};
  for (int i = 0; i < 4; ++i) Put(out, kNoteAt + 20 + 4 * i, parts[i], 4);

  size_t note_section = kSectionsAt + kSectionSize;
  Put(out, note_section + 4, 7, 4);  // SHT_NOTE
  Put(out, note_section + 8, 2, 8);  // allocated
  Put(out, note_section + 24, kNoteAt, 8);
  Put(out, note_section + 32, kNoteSize, 8);
  Put(out, note_section + 48, 4, 8);  // alignment
  out.append(payload);
  return out;
}

}  // namespace platform::testing
