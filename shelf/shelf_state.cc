// SPDX-License-Identifier: MIT
#include "shelf/shelf_state.h"

#include "common/app_paths.h"

namespace shelf {
namespace {

// Linear search; the first resource with the name wins, and a missing name gives an empty view.
std::string_view Resource(std::span<const cmdserver::EmbeddedResource> resources,
                          std::string_view name) {
  for (const cmdserver::EmbeddedResource& r : resources)
    if (r.name == name) return r.bytes;
  return {};
}

}  // namespace

ShelfState::ShelfState(Options options)
    : download_options_(std::move(options.downloads)),
      movie_(Resource(options.resources, "SHELF_FLASH")),
      default_spine_(Resource(options.resources, "defaultSpine.jpg")),
      default_thumbnail_(Resource(options.resources, "defaultThumb.jpg")) {
  // The callback captures this, so the download list reads this object's running() and must not
  // call it after this object is destroyed.
  if (download_options_) download_options_->server_running = [this] { return running(); };
}

ShelfState::~ShelfState() { Stop(); }

void ShelfState::Start(std::string book_folder) {
  // Ending any earlier run first means a repeated Start stops, saves and replaces the old download
  // list instead of keeping two.
  Stop();
  set_book_folder(book_folder);
  running_ = true;
  if (download_options_)
    download_list_ = std::make_unique<downloads::ShelfDownloadList>(book_folder, *download_options_);
}

void ShelfState::Stop() {
  // Cleared before the list stops, so the list's server_running check already reads false while it
  // winds down.
  running_ = false;
  if (!download_list_) return;
  download_list_->Stop();
  download_list_.reset();
}

std::string ShelfState::book_folder() const {
  std::lock_guard<std::mutex> lock(folder_mu_);
  return book_folder_;
}

void ShelfState::set_book_folder(std::string folder) {
  std::lock_guard<std::mutex> lock(folder_mu_);
  book_folder_ = std::move(folder);
}

bookfile::BookFolders ShelfState::folders() const {
  return {common::InstallDirectory(), book_folder()};
}

}  // namespace shelf
