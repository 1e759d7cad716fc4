// SPDX-License-Identifier: MIT
// One book the reader has open: its container, the book id and how much of
// it has arrived. A local container has arrived whole, so its progress is 1.
//
// The file list is decoded while the book opens, before any other thread can
// see the book; once open, every member may be called from several threads
// at once.
#ifndef VELLUM_READER_READER_BOOK_H_
#define VELLUM_READER_READER_BOOK_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bookfile/book_container.h"

namespace reader {

class ReaderBook {
 public:
  // Opens the local container at `path` (relative paths are taken from
  // `program_directory`) and decodes its file list; nullptr when it cannot be
  // opened or its header is not accepted.
  static std::unique_ptr<ReaderBook> OpenLocal(std::string_view path,
                                               const std::string& program_directory);

  ReaderBook(const ReaderBook&) = delete;
  ReaderBook& operator=(const ReaderBook&) = delete;

  // The path or address as opened.
  const std::string& path() const { return path_; }
  // The header's book id.
  const std::string& book_id() const { return container_.header().id; }
  const bookfile::BookHeader& header() const { return container_.header(); }
  bool online() const { return false; }
  // The fraction of the file being fetched that has arrived.
  float progress() const { return 1.0f; }

  // False when the header has no file list that decodes.
  bool has_file_list() const { return has_file_list_; }
  // The bytes of the book's file `name` ("/" or "\\" between folders, any
  // letter case); nullopt when it is not listed or its bytes do not lie
  // inside the container.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // Where those bytes lie in the container file (container_file()), checked
  // the same way; nullopt when ReadFile would give nothing.
  std::optional<bookfile::BookContainer::Extent> LocateFile(std::string_view name) const {
    return container_.LocateFile(name);
  }
  // The open container file; it lives as long as the book.
  const platform::RandomAccessFile* container_file() const { return container_.file(); }

 private:
  explicit ReaderBook(std::string path)
      : path_(std::move(path)), container_(bookfile::BookContainer::Variant::kReader) {}

  const std::string path_;
  bookfile::BookContainer container_;
  bool has_file_list_ = false;
};

}  // namespace reader

#endif  // VELLUM_READER_READER_BOOK_H_
