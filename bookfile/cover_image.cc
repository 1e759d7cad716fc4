// SPDX-License-Identifier: MIT
#include "bookfile/cover_image.h"

#include "bookfile/plain_name.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "platform/file_system.h"

namespace bookfile {
namespace {

// Joins program_directory/UserData/language/kind; it serves both for the image path and for
// creating the folders before a write.
std::string ImageFolder(std::string_view program_directory, std::string_view language,
                        std::string_view kind) {
  return common::JoinPath(
      common::JoinPath(common::JoinPath(program_directory, "UserData"), language), kind);
}

}  // namespace

std::string CoverImagePath(std::string_view program_directory, std::string_view language,
                           std::string_view kind, std::string_view book_id) {
  // Every part from outside must be a plain name, and an empty program directory gives no path;
  // the empty result tells callers there is no image.
  if (program_directory.empty() || !IsPlainName(language) || !IsPlainName(kind) ||
      !IsPlainName(book_id))
    return "";
  std::string file_name(book_id);
  file_name += ".jpg";
  return common::JoinPath(ImageFolder(program_directory, language, kind), file_name);
}

bool HasCoverImage(std::string_view program_directory, std::string_view language,
                   std::string_view kind, std::string_view book_id) {
  std::string path = CoverImagePath(program_directory, language, kind, book_id);
  // A missing file has no size and counts as 0, so a missing image and an empty one both read as
  // absent.
  return !path.empty() && platform::FileSize(path).value_or(0) > 0;
}

bool SaveImage(std::string_view program_directory, std::string_view base64_image,
               std::string_view language, std::string_view kind, std::string_view book_id) {
  // Empty input is not an error: nothing is written and true is returned.
  if (program_directory.empty() || base64_image.empty()) return true;
  std::string path = CoverImagePath(program_directory, language, kind, book_id);
  if (path.empty()) return false;
  std::string bytes = common::DecodeBase64(base64_image);

  // Folders are created only after the path is accepted, and ReplaceFile then writes the decoded
  // bytes over any earlier image.
  if (!common::CreateFolderTree(ImageFolder(program_directory, language, kind))) return false;
  return platform::ReplaceFile(path, bytes);
}

}  // namespace bookfile
