// SPDX-License-Identifier: MIT
#include "tools/book_packer.h"

#include <cstdio>

#include "common/codecs.h"
#include "tools/crc32.h"

namespace tools {
namespace {

// Image kinds in the order readers expect them inside `display`.
constexpr std::string_view kCoverKinds[] = {"spine1", "thumb", "frontcover", "backcover"};

// Writes ` name="value"` with the value escaped. The name is written as given, so callers pass
// fixed names only.
void AddAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += common::XmlEscape(value);
  out += '"';
}

// Each element ends with CRLF, the line ending the header uses throughout.
void AddTextElement(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  out += common::XmlEscape(text);
  out += "</";
  out += name;
  out += ">\r\n";
}

// The result is always ten characters, "0x" and eight upper-case digits; for example, 255 gives
// "0x000000FF". The 16-byte buffer holds that and the terminator.
std::string Hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The language attribute and the ten text elements are written even when empty. Only cx and cy are
// omitted when empty.
void AddBookInfo(std::string& out, const PackedBookInfo& info) {
  out += "<bookinfo";
  AddAttribute(out, "language", info.language);
  if (!info.cx.empty()) AddAttribute(out, "cx", info.cx);
  if (!info.cy.empty()) AddAttribute(out, "cy", info.cy);
  out += ">\r\n";
  AddTextElement(out, "seriestitle", info.seriestitle);
  AddTextElement(out, "title", info.title);
  AddTextElement(out, "volume", info.volume);
  AddTextElement(out, "author", info.author);
  AddTextElement(out, "country", info.country);
  AddTextElement(out, "issuer", info.issuer);
  AddTextElement(out, "translator", info.translator);
  AddTextElement(out, "copyright", info.copyright);
  AddTextElement(out, "keywords", info.keywords);
  AddTextElement(out, "description", info.description);
  if (!info.category_xml.empty()) out += info.category_xml + "\r\n";
  if (!info.covers.empty()) {
    out += "<display>\r\n";
    // Covers are written in kCoverKinds order, not map order, and kinds outside that list are
    // dropped. A non-empty map holding only unknown kinds still yields an empty `display`.
    for (std::string_view kind : kCoverKinds) {
      auto it = info.covers.find(std::string(kind));
      if (it != info.covers.end()) AddTextElement(out, kind, common::EncodeBase64(it->second));
    }
    out += "</display>\r\n";
  }
  out += "</bookinfo>\r\n";
}

// The header with both numbers written at fixed width, so that filling them in
// afterwards does not move anything.
std::string HeaderText(const BookPackage& book, std::string_view file_list_text,
                       uint32_t file_length, uint32_t checksum) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<archive";
  AddAttribute(out, "id", book.id);
  AddAttribute(out, "version", book.version);
  AddAttribute(out, "DefaultLanguage", book.default_language);
  AddAttribute(out, "DefaultCategoryID", book.default_category_id);
  if (!book.stream_flag.empty()) AddAttribute(out, "StreamFlag", book.stream_flag);
  // Both numbers go through Hex32, so the header is the same length whatever their values, which
  // AssembleContainer relies on.
  AddAttribute(out, "FileLength", Hex32(file_length));
  AddAttribute(out, "DataFileChecksum", Hex32(checksum));
  if (!book.modify_time.empty()) AddAttribute(out, "ModifyTime", book.modify_time);
  out += ">\r\n<header>\r\n";
  if (!book.contents_src.empty()) {
    out += "<Contents";
    AddAttribute(out, "src", book.contents_src);
    out += "/>\r\n";
  }
  for (const PackedBookInfo& info : book.bookinfos) AddBookInfo(out, info);
  out += "</header>\r\n";
  // The file list is carried base64-encoded as the text of `index`.
  if (!file_list_text.empty()) AddTextElement(out, "index", common::EncodeBase64(file_list_text));
  out += "</archive>\r\n";
  return out;
}

}  // namespace

// Size and offset are written in decimal as given, including any negative value.
std::string FileListText(const std::vector<FileListEntry>& entries) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root>\r\n<FileList>\r\n";
  for (const FileListEntry& e : entries) {
    out += "<File";
    AddAttribute(out, "name", e.name);
    AddAttribute(out, "size", std::to_string(e.size));
    AddAttribute(out, "offset", std::to_string(e.offset));
    out += "/>\r\n";
  }
  out += "</FileList>\r\n</root>\r\n";
  return out;
}

std::string AssembleContainer(const BookPackage& book, std::string_view file_list_text,
                              std::string_view data_area) {
  // First pass with zeros only to measure the header. Because both numbers are fixed width, the
  // second header has exactly this length. For example, a 500-byte header and 14 data bytes give
  // FileLength 518, written "0x00000206".
  size_t header_length = HeaderText(book, file_list_text, 0, 0).size();
  uint64_t file_length = header_length + 4 + data_area.size();
  std::string out = HeaderText(book, file_list_text, static_cast<uint32_t>(file_length),
                               Crc32(data_area));
  // The four zero bytes end the header. The checksum covers only data_area after them.
  out.append(4, '\0');
  out.append(data_area);
  return out;
}

std::string PackBook(const BookPackage& book) {
  std::vector<FileListEntry> entries;
  std::string data;
  for (const PackedFile& f : book.files) {
    // Offsets count from the start of the data area: each file's offset is the length of the data
    // before it. Files of 11 and 3 bytes get offsets 0 and 11.
    entries.push_back({f.name, static_cast<int64_t>(f.data.size()),
                       static_cast<int64_t>(data.size())});
    data += f.data;
  }
  return AssembleContainer(book, FileListText(entries), data);
}

}  // namespace tools
