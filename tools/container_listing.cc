// SPDX-License-Identifier: MIT
#include "tools/container_listing.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "bookfile/ascii_text.h"
#include "bookfile/book_container.h"
#include "common/xml_dom_document.h"
#include "platform/random_access_file.h"
#include "tools/crc32.h"

namespace tools {
namespace {

// Same fixed-width format as the packer, so a "differs" line shows the number as the header would
// write it.
std::string Hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// CRC-32 of everything from `offset` to the end of the file; nullopt when it
// cannot be read.
std::optional<uint32_t> DataAreaCrc(const std::string& path, int64_t offset) {
  // Reads in 64 KiB blocks and continues one CRC from 0. A read giving zero or less before the end
  // yields nullopt, so the verdict becomes "cannot be checked". If `offset` is at or past the end,
  // the loop never runs and the CRC of no bytes, 0, is returned.
  auto file = platform::RandomAccessFile::Open(path);
  if (!file) return std::nullopt;
  uint32_t crc = 0;
  std::vector<char> block(1 << 16);
  for (uint64_t pos = static_cast<uint64_t>(offset); pos < file->size();) {
    int64_t got = file->ReadAt(pos, block.size(), block.data());
    if (got <= 0) return std::nullopt;
    crc = Crc32(std::string_view(block.data(), static_cast<size_t>(got)), crc);
    pos += static_cast<uint64_t>(got);
  }
  return crc;
}

// Pads "name:" to 20 characters: "id" gets 17 spaces, "FileLength check" gets 3. A name of 19
// characters or more gets a single space.
void Field(std::ostream& out, std::string_view name, std::string_view value) {
  out << name << ':' << std::string(name.size() < 19 ? 19 - name.size() : 1, ' ') << value
      << '\n';
}

// "matches" or "differs (the file has X)" for a header number checked against
// what the file shows; "absent" or "unreadable" when there is nothing to check.
std::string Verdict(std::string_view written, std::optional<uint32_t> actual) {
  // Checked in this order: an empty attribute is absent, text that does not parse is not a number,
  // a missing actual value cannot be checked, and only then are the two compared.
  if (written.empty()) return "absent";
  std::optional<uint32_t> value = bookfile::ParseHeaderNumber(written);
  if (!value) return "not a number";
  if (!actual) return "cannot be checked";
  return *value == *actual ? "matches" : "differs (the file gives " + Hex32(*actual) + ")";
}

}  // namespace

bool ListContainer(const std::string& path, std::ostream& out, std::string* error) {
  bookfile::BookContainer container(bookfile::BookContainer::Variant::kReader);
  if (!container.Open(path, "")) {
    *error = container.error();
    return false;
  }
  // A missing or unreadable file list does not reject the container. The header fields are still
  // printed, and have_list only decides whether the file table follows.
  const bool have_list = container.ReadFileList();
  const bookfile::BookHeader& h = container.header();

  Field(out, "path", h.path);
  Field(out, "file length", std::to_string(h.file_length));
  Field(out, "data offset", std::to_string(h.data_offset));

  // The root's attributes as written, from the stored header.
  common::XmlDomDocument stored;
  // The stored header is parsed again so the root's attributes are shown exactly as written rather
  // than as the container read them. If it does not parse, these lines and both checks are
  // skipped.
  if (stored.SetText(h.stored_header) && stored.NextElement()) {
    for (std::string_view name : {"id", "version", "DefaultLanguage", "DefaultCategoryID",
                                  "StreamFlag", "FileLength", "DataFileChecksum", "ModifyTime"})
      Field(out, name, stored.Attribute(name));
    // The file length is compared on 32 bits, the width the header number is written with.
    Field(out, "FileLength check",
          Verdict(stored.Attribute("FileLength"), static_cast<uint32_t>(h.file_length)));
    // The checksum is recomputed from the data offset to the end of the file, the same span the
    // packer summed.
    Field(out, "checksum check",
          Verdict(stored.Attribute("DataFileChecksum"), DataAreaCrc(h.path, h.data_offset)));
  }
  Field(out, "contents", h.contents_source);
  Field(out, "language", h.language);
  Field(out, "title", h.title);
  Field(out, "author", h.author);
  Field(out, "issuer", h.issuer);
  Field(out, "description", h.description);
  // Only whether each image is present is printed, never its bytes.
  Field(out, "spine image", h.spine.empty() ? "no" : "yes");
  Field(out, "thumbnail image", h.thumbnail.empty() ? "no" : "yes");
  if (!h.category_document.empty()) out << "category:\n" << h.category_document << '\n';

  if (!have_list) {
    out << "files:              none (no readable file list)\n";
    return true;
  }
  out << "files:              " << h.files.size() << "\n"
      << "      offset         size  name\n";
  for (const bookfile::BookFileEntry& f : h.files) {
    char line[64];
    // Offset and size are right-aligned in 12 columns, under the column heading printed above.
    snprintf(line, sizeof line, "%12lld %12lld  ", static_cast<long long>(f.offset),
             static_cast<long long>(f.size));
    out << line << f.name;
    // Entries reaching past the data area are still listed, each with a note.
    if (!container.InDataArea(f)) out << "  (outside the data area: cannot be read)";
    out << '\n';
  }
  return true;
}

}  // namespace tools
