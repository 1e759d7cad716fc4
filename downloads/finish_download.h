// SPDX-License-Identifier: MIT
// The last step of a download: a complete partial file becomes the book's
// container under its final name and is registered in the library. The
// shelf's command server offers it to the download center (DownloadHost).
// Thread-safe as far as its services are.
#ifndef VELLUM_DOWNLOADS_FINISH_DOWNLOAD_H_
#define VELLUM_DOWNLOADS_FINISH_DOWNLOAD_H_

#include <functional>
#include <optional>
#include <string>

namespace downloads {

struct FinishServices {
  // The book id in the header of the container at `path`, or std::nullopt
  // when it is no acceptable container (the id is then also checked to be
  // a plain name).
  std::function<std::optional<std::string>(const std::string& path)> container_id;
  // Adds the container at `path` to the library.
  std::function<bool(const std::string& path)> register_book;
};

// Opens "<book folder>/BookFiles/<book id>_temp.Vellum" as a container; one
// that is not accepted stays where it is and the result is false. Otherwise
// its final name is "<book folder>/BookFiles/<header id>.Vellum": an
// existing file of that name is kept (the new copy is deleted), else the
// partial file is renamed to it. The progress file goes, the final file is
// registered, and the result is true.
bool FinishDownload(const std::string& book_folder, const std::string& book_id,
                    const FinishServices& services);

// The book id of the container at `path` opened as the shelf opens it (its
// cover images are written below `program_directory` then), or std::nullopt
// when the container is not accepted. The usual FinishServices::container_id.
std::optional<std::string> ShelfContainerId(const std::string& path,
                                            const std::string& program_directory);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_FINISH_DOWNLOAD_H_
