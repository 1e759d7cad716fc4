// SPDX-License-Identifier: MIT
#include "downloads/finish_download.h"

#include "bookfile/book_container.h"
#include "bookfile/book_location.h"
#include "common/file_routines.h"
#include "downloads/book_transfer.h"
#include "downloads/download_list_file.h"
#include "platform/file_system.h"

namespace downloads {

// The final name comes from the id in the container's header, not from `book_id`, so the finished
// file can be named differently from the partial one.
bool FinishDownload(const std::string& book_folder, const std::string& book_id,
                    const FinishServices& services) {
  std::string partial = BookTransfer::PartialPath(book_folder, book_id);
  std::optional<std::string> id = services.container_id(partial);
  // When there is no id, or IsUsableBookId rejects it, the function returns false before touching
  // any file, so the partial file stays where it is.
  if (!id || !IsUsableBookId(*id)) return false;
  std::string final_path = bookfile::BookFilePath(book_folder, *id);
  // Any existing entry at the final path wins: the new copy is deleted and the existing file is
  // the one registered.
  if (platform::GetPathKind(final_path) != platform::PathKind::kMissing) {
    platform::RemoveFile(partial);
  } else if (!platform::RenamePath(partial, final_path)) {
    return false;
  }
  // The progress file is removed only once the container is under its final name.
  platform::RemoveFile(BookTransfer::ProgressPath(book_folder, book_id));
  services.register_book(final_path);
  return true;
}

std::optional<std::string> ShelfContainerId(const std::string& path,
                                            const std::string& program_directory) {
  bookfile::BookContainer container(bookfile::BookContainer::Variant::kShelf);
  if (!container.Open(path, program_directory)) return std::nullopt;
  return container.header().id;
}

}  // namespace downloads
