// SPDX-License-Identifier: MIT
// Cover images of imported books: JPEG files under the program directory,
// "UserData/<language>/<kind>/<book id>.jpg", which the shelf serves back to
// its movie. Thread-safe: imports on several threads may write one image at
// once; each write goes to a temporary file of its own that is renamed over
// the image, so one of them ends up whole.
#ifndef VELLUM_BOOKFILE_COVER_IMAGE_H_
#define VELLUM_BOOKFILE_COVER_IMAGE_H_

#include <array>
#include <string>
#include <string_view>

namespace bookfile {

// The image kinds a container's `display` element may hold, in header order.
inline constexpr std::array<std::string_view, 4> kCoverImageKinds = {
    "spine1", "thumb", "frontcover", "backcover"};

// Where the image of `kind` for `book_id` in `language` lies. Empty when the
// program directory is empty or when the language, kind or id is not a plain
// name (they come from containers and requests, and must never reach outside
// the image folder).
std::string CoverImagePath(std::string_view program_directory, std::string_view language,
                           std::string_view kind, std::string_view book_id);

// Decodes `base64_image` and writes it as the image of `kind` for `book_id` in
// `language`, creating missing folders. The bytes go to a temporary file that
// is renamed over the image, so a crash never leaves half an image; the write
// is not flushed to the disk (an import writes thousands), so after a power
// loss an image may be empty, and an empty image counts as missing. Does
// nothing when the directory or the image text is empty; false when the path
// is refused or a folder or the file cannot be written (the caller goes on).
// True when the image exists and is not empty.
bool HasCoverImage(std::string_view program_directory, std::string_view language,
                   std::string_view kind, std::string_view book_id);

bool SaveImage(std::string_view program_directory, std::string_view base64_image,
               std::string_view language, std::string_view kind, std::string_view book_id);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_COVER_IMAGE_H_
