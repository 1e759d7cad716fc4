// SPDX-License-Identifier: MIT
#include "reader/reader_book.h"

namespace reader {

// The private constructor is reached only from here. A failed open returns nullptr. A file list
// that does not decode does not fail the open; it is only recorded in has_file_list_.
std::unique_ptr<ReaderBook> ReaderBook::OpenLocal(std::string_view path,
                                                  const std::string& program_directory) {
  std::unique_ptr<ReaderBook> book(new ReaderBook(std::string(path)));
  if (!book->container_.Open(path, program_directory)) return nullptr;
  book->has_file_list_ = book->container_.ReadFileList();
  return book;
}

std::optional<std::string> ReaderBook::ReadFile(std::string_view name) const {
  return container_.ReadFile(name);
}

}  // namespace reader
