// SPDX-License-Identifier: MIT
// Writes ".vellum" book containers (layout in bookfile/container_format.md):
// the header document, four zero bytes, then the book's files back to back.
//
// The writer takes every text as given and checks nothing, so that tests can
// lay out broken containers too; vellum-pack checks its description first
// (pack_description.h). Stateless and thread-safe.
//
// FileLength and DataFileChecksum are written as "0x" and eight upper-case
// hexadecimal digits, so the header's length never depends on their values:
//   FileLength       = length in bytes of the whole container file;
//   DataFileChecksum = CRC-32 (IEEE 802.3) of the data area, i.e. of every byte
//                      after the four zero bytes that end the header.
#ifndef VELLUM_TOOLS_BOOK_PACKER_H_
#define VELLUM_TOOLS_BOOK_PACKER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One language's bibliographic record, with its category tree and covers.
struct PackedBookInfo {
  std::string language;  // e.g. "cn"
  std::string cx, cy;    // page width and height, decimal; omitted when empty
  std::string seriestitle, title, volume, author, country, issuer, translator, copyright,
      keywords, description;
  // The serialised `Category` element (the whole tree), copied into the header
  // as it stands; none when empty.
  std::string category_xml;
  // JPEG bytes by image kind ("spine1", "thumb", "frontcover", "backcover").
  std::map<std::string, std::string> covers;
};

// One file of the book: its name inside the book ("\\" between folders) and bytes.
struct PackedFile {
  std::string name;
  std::string data;
};

struct BookPackage {
  std::string id;
  std::string version;
  std::string default_language;
  std::string default_category_id;
  std::string stream_flag;   // "true" for a streamable book; omitted when empty
  std::string modify_time;   // decimal seconds since 1970; omitted when empty
  std::string contents_src;  // name of the contents document; no `Contents` when empty
  std::vector<PackedBookInfo> bookinfos;
  std::vector<PackedFile> files;
};

// An entry of the file list; signed 64-bit so that tests can write any value.
struct FileListEntry {
  std::string name;
  int64_t size = 0;
  int64_t offset = 0;
};

// The file list document that the header's `index` element carries (before
// base64).
std::string FileListText(const std::vector<FileListEntry>& entries);

// A whole container: the header of `book` with `file_list_text` as its index
// (no `index` element when `file_list_text` is empty), the separator, and
// `data_area`. `book.files` is not used here.
std::string AssembleContainer(const BookPackage& book, std::string_view file_list_text,
                              std::string_view data_area);

// A whole container holding `book.files` in their order, each right after the
// one before.
std::string PackBook(const BookPackage& book);

}  // namespace tools

#endif  // VELLUM_TOOLS_BOOK_PACKER_H_
