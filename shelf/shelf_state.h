// SPDX-License-Identifier: MIT
// What the shelf keeps for its command table while the command server runs:
// the book folder (which "onResetBookFolder" changes), the download list,
// the rows of recently shown shelves, and the movie's own documents (the
// movie, the default images).
//
// The shutdown order lives in ShelfApp: the command server stops first, so
// that no command still runs, and this object after it.
//
// Threads: Start and Stop belong to the main thread; the accessors are safe
// from the server's client threads while it runs. The resources outlive the
// object.
#ifndef VELLUM_SHELF_SHELF_STATE_H_
#define VELLUM_SHELF_SHELF_STATE_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bookfile/book_folders.h"
#include "cmdserver/embedded_resource.h"
#include "downloads/shelf_download_list.h"
#include "library/listing_cache.h"

namespace shelf {

class ShelfState {
 public:
  static constexpr char kMovieName[] = "Shelf_FLASH.swf";

  struct Options {
    // The program's built-in resources: "defaultThumb.jpg",
    // "defaultSpine.jpg" and "SHELF_FLASH" are served from here.
    std::span<const cmdserver::EmbeddedResource> resources;
    // The download list made at Start; none without. Its `server_running`
    // is this object's running().
    std::optional<downloads::ShelfDownloadList::Options> downloads;
  };

  explicit ShelfState(Options options);
  ~ShelfState();
  ShelfState(const ShelfState&) = delete;
  ShelfState& operator=(const ShelfState&) = delete;

  // Makes `book_folder` (which exists) the book folder, then creates and
  // loads the download list.
  void Start(std::string book_folder);
  // Clears running(), then stops, saves and destroys the download list.
  void Stop();

  // Set from Start to Stop; background work of the commands ends with it.
  bool running() const { return running_; }
  // The book folder Start was given, or set later.
  std::string book_folder() const;
  void set_book_folder(std::string folder);
  // The install directory and the current book folder.
  bookfile::BookFolders folders() const;
  // None outside Start and Stop.
  downloads::ShelfDownloadList* download_list() { return download_list_.get(); }
  // Kept for the whole run: paging through a shelf reads its rows once.
  library::ListingCache& listing_cache() { return listing_cache_; }

  // Empty when the program carries none.
  std::string_view movie() const { return movie_; }
  std::string_view default_spine() const { return default_spine_; }
  std::string_view default_thumbnail() const { return default_thumbnail_; }

 private:
  std::optional<downloads::ShelfDownloadList::Options> download_options_;
  std::string_view movie_;
  std::string_view default_spine_;
  std::string_view default_thumbnail_;
  std::atomic<bool> running_{false};
  std::unique_ptr<downloads::ShelfDownloadList> download_list_;
  library::ListingCache listing_cache_;
  mutable std::mutex folder_mu_;
  std::string book_folder_;  // guarded by folder_mu_
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_STATE_H_
