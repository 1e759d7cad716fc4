// SPDX-License-Identifier: MIT
// What an opened book container says about itself (format in
// container_format.md). Filled by BookContainer; a plain value, owned by the
// container that opened it. Every text is UTF-8 as read from the header.
#ifndef VELLUM_BOOKFILE_BOOK_HEADER_H_
#define VELLUM_BOOKFILE_BOOK_HEADER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bookfile {

// One file of the book as the file list gives it. Values are kept as written
// (they may be negative or lie past the end); reading checks them.
struct BookFileEntry {
  std::string name;  // path inside the book, "\\" between folders
  int64_t size = 0;
  int64_t offset = 0;  // from the start of the data area
};

struct BookHeader {
  std::string path;          // the container's path as opened
  int64_t file_length = 0;   // length of the container file
  int64_t data_offset = 0;   // header length + 4: the base of every file offset
  std::string header_text;   // the header bytes as read

  // Attributes of the root element.
  std::string id;
  std::string version;
  std::string default_category_id;
  bool stream_flag = false;     // StreamFlag is "true" (any case); shelf only
  uint32_t data_checksum = 0;   // DataFileChecksum when it is an integer, else 0

  std::string contents_source;  // `src` of header/Contents

  // The first bookinfo's language, and what the first bookinfo of that
  // language holds.
  std::string language;
  std::string title, author, issuer, description;
  // XML declaration, CR LF and that bookinfo's `Category` element; empty when
  // it has none.
  std::string category_document;

  std::string index_text;     // the base64 text of `index`
  // The header without `index`, `display` and `Contents`: what the library keeps.
  std::string stored_header;

  // Reader only: the decoded file list (BookContainer::ReadFileList), and the
  // spine and thumbnail images (base64) of the chosen language.
  std::vector<BookFileEntry> files;
  std::string spine, thumbnail;
};

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_HEADER_H_
