// SPDX-License-Identifier: MIT
#include "downloads/testing/test_books.h"

#include <random>

#include "bookfile/book_location.h"
#include "common/file_routines.h"
#include "downloads/finish_download.h"
#include "platform/file_system.h"
#include "tools/book_packer.h"

namespace downloads::testing {

std::string MakeTestContainer(const std::string& id, size_t data_size, const std::string& title) {
  tools::BookPackage book;
  book.id = id;
  book.version = "1.0";
  book.default_language = "cn";
  book.default_category_id = "c-test";
  tools::PackedBookInfo info;
  info.language = "cn";
  info.title = title.empty() ? "Title " + id : title;
  book.bookinfos.push_back(info);
  // The generator is seeded from the id's hash, so one id gives the same data bytes on every call
  // in a run, and different ids usually give different bytes; each byte is the low 8 bits of one
  // 32-bit draw.
  std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(id)));
  std::string data(data_size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  book.files.push_back({"Pages\\data.bin", std::move(data)});
  return tools::PackBook(book);
}

TestHost::TestHost(std::string book_folder, std::string program_directory)
    : book_folder_(std::move(book_folder)), program_directory_(std::move(program_directory)) {}

// An empty string means no regular file at the expected path, whether nothing is there or a folder
// is.
std::string TestHost::LocateBookFile(const std::string& book_id) {
  std::string path = bookfile::BookFilePath(book_folder_, book_id);
  return platform::GetPathKind(path) == platform::PathKind::kFile ? path : "";
}

// The container check runs before the lock is taken, so a slow open never blocks readers of
// registered(); a path that fails the check is not recorded.
bool TestHost::RegisterBookFile(const std::string& path) {
  if (!ShelfContainerId(path, program_directory_)) return false;
  std::lock_guard<std::mutex> lock(mu_);
  registered_.push_back(path);
  return true;
}

// Every call is counted, including failed ones, and the users list is ignored. Registration is
// routed back through RegisterBookFile, so each book that finishes shows up in registered().
bool TestHost::FinishDownload(const std::string& book_id, const std::vector<std::string>&) {
  finish_calls_.fetch_add(1);
  FinishServices services;
  services.container_id = [this](const std::string& path) {
    return ShelfContainerId(path, program_directory_);
  };
  services.register_book = [this](const std::string& path) { return RegisterBookFile(path); };
  return downloads::FinishDownload(book_folder_, book_id, services);
}

// A copy is returned under the lock, so callers can iterate over it while other threads keep
// registering.
std::vector<std::string> TestHost::registered() {
  std::lock_guard<std::mutex> lock(mu_);
  return registered_;
}

}  // namespace downloads::testing
