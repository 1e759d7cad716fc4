// SPDX-License-Identifier: MIT
// Finds the version note of file_version.h: in the running module through its
// loaded note segments, in another file through its section and program
// headers (either class, either byte order). Files come from outside, so every
// offset and size is checked against the file before it is used.
#include "platform/file_version.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/descriptor.h"

namespace platform {
namespace {

// These caps on note area size (64 KiB) and header count keep a malformed file from causing a huge
// read.
constexpr uint64_t kMaxNoteBytes = 1 << 16;
constexpr uint32_t kMaxHeaders = 4096;

// Bytes are read one at a time, so neither alignment nor host byte order matters. For example,
// bytes 01 02 03 04 give 0x01020304 big-endian and 0x04030201 little-endian.
uint32_t Load32(const unsigned char* p, bool big_endian) {
  return big_endian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                    : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

uint64_t Load64(const unsigned char* p, bool big_endian) {
  uint64_t a = Load32(p, big_endian), b = Load32(p + 4, big_endian);
  // The first four bytes are the high word in big-endian files and the low word in little-endian
  // ones.
  return big_endian ? (a << 32 | b) : (b << 32 | a);
}

uint16_t Load16(const unsigned char* p, bool big_endian) {
  return big_endian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

// Walks the notes of one note area with entries aligned to `align` bytes.
std::optional<FileVersion> FindVersionNote(const unsigned char* data, uint64_t size,
                                           uint64_t align, bool big_endian) {
  // Only an alignment of 8 is honoured. 0, 1 or any other value is treated as 4.
  if (align != 8) align = 4;
  // Rounds a size up to the alignment; with align 4, padded(5) is 8 and padded(0) is 0.
  auto padded = [align](uint64_t n) { return (n + align - 1) / align * align; };
  uint64_t at = 0;
  // Each note starts with a 12-byte header holding the name size, the description size and the
  // type.
  while (size - at >= 12) {
    uint64_t name_size = Load32(data + at, big_endian);
    uint64_t desc_size = Load32(data + at + 4, big_endian);
    uint32_t type = Load32(data + at + 8, big_endian);
    uint64_t name_at = at + 12;
    uint64_t desc_at = name_at + padded(name_size);
    uint64_t next = desc_at + padded(desc_size);
    // Every note must end inside the area. A note that would run past the end stops the walk
    // instead of reading beyond the buffer.
    if (name_size > size || desc_size > size || next > size) return std::nullopt;
    std::string_view name(reinterpret_cast<const char*>(data + name_at), name_size);
    // The name is compared over exactly sizeof kVersionNoteName bytes, so name_size must equal
    // that size and the description must be four 32-bit parts.
    if (type == kVersionNoteType && desc_size == 16 &&
        name == std::string_view(kVersionNoteName, sizeof kVersionNoteName)) {
      uint32_t part[4];
      for (int i = 0; i < 4; ++i) part[i] = Load32(data + desc_at + 4 * i, big_endian);
      // Each part must fit in 16 bits. A note with a larger part gives no version rather than a
      // truncated one.
      if (part[0] > 0xffff || part[1] > 0xffff || part[2] > 0xffff || part[3] > 0xffff)
        return std::nullopt;
      return FileVersion{static_cast<uint16_t>(part[0]), static_cast<uint16_t>(part[1]),
                         static_cast<uint16_t>(part[2]), static_cast<uint16_t>(part[3])};
    }
    // Notes of other types or names are skipped, and the first matching note ends the walk.
    at = next;
  }
  return std::nullopt;
}

class ElfFile {
 public:
  // size_ stays 0 unless the path opens as a regular file, so Read on a folder or a missing path
  // returns empty.
  explicit ElfFile(const std::string& path)
      : file_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st{};
    if (file_.valid() && fstat(Descriptor(file_), &st) == 0 && S_ISREG(st.st_mode))
      size_ = st.st_size;
  }

  // `length` bytes at `offset`, or empty when they are not all in the file.
  std::vector<unsigned char> Read(uint64_t offset, uint64_t length) const {
    // The check is written as length > size_ - offset, after offset <= size_ is known, so the sum
    // offset + length is never formed and cannot overflow.
    if (!file_.valid() || offset > size_ || length > size_ - offset) return {};
    std::vector<unsigned char> bytes(length);
    uint64_t done = 0;
    while (done < length) {
      ssize_t n = pread(Descriptor(file_), bytes.data() + done, length - done,
                        static_cast<off_t>(offset + done));
      // A read error or an early end of file gives empty rather than partial bytes.
      if (n <= 0) return {};
      done += static_cast<uint64_t>(n);
    }
    return bytes;
  }

 private:
  FileHandle file_;
  uint64_t size_ = 0;
};

// The file offset, size and alignment of one note section or note segment.
struct NoteArea {
  uint64_t offset, size, align;
};

std::optional<FileVersion> VersionFromFile(const std::string& path) {
  ElfFile file(path);
  std::vector<unsigned char> ident = file.Read(0, 64);
  // Read gives all 64 bytes or none, so files shorter than 64 bytes stop here.
  if (ident.size() < 52 || memcmp(ident.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  bool wide = ident[EI_CLASS] == ELFCLASS64;
  bool big = ident[EI_DATA] == ELFDATA2MSB;
  if ((!wide && ident[EI_CLASS] != ELFCLASS32) || (!big && ident[EI_DATA] != ELFDATA2LSB))
    return std::nullopt;
  const unsigned char* h = ident.data();
  // The offsets follow the two ELF header layouts: e_phoff at 28 or 32, e_shoff at 32 or 40, and
  // the entry size and count fields at 42 to 48 or 54 to 60, for 32-bit and 64-bit files.
  uint64_t phoff = wide ? Load64(h + 32, big) : Load32(h + 28, big);
  uint64_t shoff = wide ? Load64(h + 40, big) : Load32(h + 32, big);
  uint16_t phentsize = Load16(h + (wide ? 54 : 42), big);
  uint16_t phnum = Load16(h + (wide ? 56 : 44), big);
  uint16_t shentsize = Load16(h + (wide ? 58 : 46), big);
  uint16_t shnum = Load16(h + (wide ? 60 : 48), big);

  std::vector<NoteArea> areas;
  // The entry size must cover the fields read below, which is 40 bytes or 64 bytes. The loop steps
  // over larger entries by shentsize.
  if (shnum > 0 && shnum <= kMaxHeaders && shentsize >= (wide ? 64 : 40)) {
    std::vector<unsigned char> table = file.Read(shoff, uint64_t{shnum} * shentsize);
    for (size_t i = 0; i < table.size(); i += shentsize) {
      const unsigned char* s = table.data() + i;
      // sh_type is at offset 4. sh_offset, sh_size and sh_addralign are at 16, 20 and 32 in 32-bit
      // entries, and at 24, 32 and 48 in 64-bit ones.
      if (Load32(s + 4, big) != SHT_NOTE) continue;
      areas.push_back(wide ? NoteArea{Load64(s + 24, big), Load64(s + 32, big),
                                      Load64(s + 48, big)}
                           : NoteArea{Load32(s + 16, big), Load32(s + 20, big),
                                      Load32(s + 32, big)});
    }
  }
  // Program headers are consulted only when the section table gave no note areas, for example when
  // the section headers are absent or out of the file.
  if (areas.empty() && phnum > 0 && phnum <= kMaxHeaders && phentsize >= (wide ? 56 : 32)) {
    std::vector<unsigned char> table = file.Read(phoff, uint64_t{phnum} * phentsize);
    for (size_t i = 0; i < table.size(); i += phentsize) {
      const unsigned char* p = table.data() + i;
      // p_type is at offset 0. p_offset, p_filesz and p_align are at 4, 16 and 28 in 32-bit
      // entries, and at 8, 32 and 48 in 64-bit ones.
      if (Load32(p, big) != PT_NOTE) continue;
      areas.push_back(wide ? NoteArea{Load64(p + 8, big), Load64(p + 32, big),
                                      Load64(p + 48, big)}
                           : NoteArea{Load32(p + 4, big), Load32(p + 16, big),
                                      Load32(p + 28, big)});
    }
  }
  for (const NoteArea& area : areas) {
    // Empty and oversized areas are skipped. An area that does not lie wholly in the file reads as
    // empty and is skipped too.
    if (area.size == 0 || area.size > kMaxNoteBytes) continue;
    std::vector<unsigned char> notes = file.Read(area.offset, area.size);
    if (notes.empty()) continue;
    if (auto version = FindVersionNote(notes.data(), notes.size(), area.align, big))
      return version;
  }
  return std::nullopt;
}

struct ModuleSearch {
  uintptr_t address;  // an address inside the module searched for
  std::optional<FileVersion> version;
};

// This is a dl_iterate_phdr callback, and a nonzero return stops the iteration. So the search ends
// at the module holding the address, even when that module has no version note.
int SearchModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  bool inside = false;
  for (int i = 0; i < info->dlpi_phnum && !inside; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    // Segment addresses are relative to the module's load base, dlpi_addr.
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    inside = ph.p_type == PT_LOAD && search->address >= start &&
             search->address < start + ph.p_memsz;
  }
  if (!inside) return 0;
  for (int i = 0; i < info->dlpi_phnum && !search->version; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    // The notes are read in place from mapped memory, in the host's byte order.
    search->version = FindVersionNote(
        reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz,
        ph.p_align, __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  }
  return 1;
}

}  // namespace

std::optional<FileVersion> ModuleVersion() {
  // The address of a function defined here identifies the module this code was linked into,
  // whether that is the program itself or a shared library.
  ModuleSearch search{reinterpret_cast<uintptr_t>(&SearchModule), std::nullopt};
  dl_iterate_phdr(SearchModule, &search);
  return search.version;
}

std::optional<FileVersion> ReadFileVersion(const std::string& path) {
  return VersionFromFile(path);
}

}  // namespace platform
