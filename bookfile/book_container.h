// SPDX-License-Identifier: MIT
// Opens one ".vellum" book container: finds and parses its header into a
// BookHeader and keeps the file open for reading the book's files.
//
// Two variants share the parsing:
//   kShelf  - the shelf's import: reads StreamFlag and, once the header is
//             accepted, writes the cover images of every language whose spine
//             image is not there yet (cover_image.h);
//   kReader - the reader: writes nothing, keeps the chosen language's spine and
//             thumbnail, and can decode the file list and read files.
//
// A header is rejected (Open and ParseHeader return false, error() says why)
// when it is missing, starts the file, is not well-formed XML, has no book id,
// carries a book id or language code that is not a plain name (plain_name.h),
// since both end up in file names, or asks for more than the limits below.
// Bytes that are not UTF-8 are read as U+FFFD, so every text taken from the
// header is well-formed UTF-8.
//
// Not thread-safe while opening; once open, ReadFile and FindFile may be
// called from several threads at once. The object owns the open file.
#ifndef VELLUM_BOOKFILE_BOOK_CONTAINER_H_
#define VELLUM_BOOKFILE_BOOK_CONTAINER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bookfile/book_header.h"
#include "platform/random_access_file.h"

namespace bookfile {

// Containers use 32-bit signed offsets, so a file of 2 GiB or more is refused.
inline constexpr int64_t kMaxContainerLength = INT32_MAX;
// A header larger than this is refused rather than read into memory (an
// import holds a few copies of it); real headers, covers included, are well
// under a megabyte.
inline constexpr int64_t kMaxHeaderLength = 8 << 20;
// What one header may ask for: records (bookinfo languages), cover images the
// shelf writes, and their decoded bytes. A header past any of them is refused
// before anything is written.
inline constexpr int kMaxBookLanguages = 32;
inline constexpr int kMaxCoverImages = 64;
inline constexpr int64_t kMaxCoverImageBytes = 4 << 20;

class BookContainer {
 public:
  enum class Variant { kShelf, kReader };

  explicit BookContainer(Variant variant) : variant_(variant) {}
  BookContainer(const BookContainer&) = delete;
  BookContainer& operator=(const BookContainer&) = delete;

  // Opens the container at `path`: double quotes around it are dropped, and a
  // relative path is taken from `program_directory` (from the current folder
  // when that is empty). True when the file opened
  // and ParseHeader accepted its header.
  bool Open(std::string_view path, const std::string& program_directory);

  // Parses `header_text` into header(). True when accepted. The shelf variant
  // then writes the cover images below `program_directory`.
  bool ParseHeader(std::string_view header_text, const std::string& program_directory);

  // Decodes the `index` text into header().files. False when there is no
  // index or it is not a file list; the list is then empty.
  bool ReadFileList();

  // The first file-list entry named `name`, compared without regard to case
  // and with "/" taken as "\\"; nullptr when there is none.
  const BookFileEntry* FindFile(std::string_view name) const;

  // True when the bytes `entry` names lie inside the data area of the file.
  bool InDataArea(const BookFileEntry& entry) const;

  // Where the bytes of the file named `name` lie in the container file.
  struct Extent {
    uint64_t offset = 0;  // from the start of the container file
    uint64_t length = 0;
  };
  // std::nullopt when it is not listed or its range does not lie inside the
  // data area.
  std::optional<Extent> LocateFile(std::string_view name) const;

  // The bytes of the file named `name`. std::nullopt as LocateFile, or when
  // reading fails.
  std::optional<std::string> ReadFile(std::string_view name) const;

  // The open container file; null before Open succeeded.
  const platform::RandomAccessFile* file() const { return file_.get(); }

  const BookHeader& header() const { return header_; }
  // Why the last Open or ParseHeader failed; empty after success.
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string reason);

  const Variant variant_;
  BookHeader header_;
  std::unique_ptr<platform::RandomAccessFile> file_;
  std::string error_;
};

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_CONTAINER_H_
