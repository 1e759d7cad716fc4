// SPDX-License-Identifier: MIT
#include "library/listing_connections.h"

#include "library/library_database.h"
#include "library/text_index.h"
#include "platform/file_system.h"

namespace library {

namespace {

// Room for every page of a library of 100,000 books, so that a search that
// reads every record reads memory from its second time on. SQLite takes the
// memory as pages are read (a small library uses little) and drops it all
// when another connection writes. Mapping the file instead made the first
// listing after each write several times slower.
constexpr char kCacheSize[] = "pragma cache_size=-65536;";  // KiB

// The library's and its text index's identities: a connection whose files
// are no longer those at their names is not handed out again.
std::string FilesIdentity(const std::string& file) {
  return platform::FileIdentity(file).value_or("missing") + " " +
         platform::FileIdentity(TextIndexFile(file)).value_or("missing");
}

}  // namespace

ListingConnections::Lease::~Lease() {
  if (connection_ && pool_) pool_->GiveBack(std::move(connection_));
}

ListingConnections::Lease ListingConnections::Take() {
  const std::string file = LibraryDatabase::FilePath();
  // Taken before opening: should a file be replaced or made in between, the
  // connection is only reopened once more.
  const std::string identity = FilesIdentity(file);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      if (connection->file == file && connection->identity == identity)
        return Lease(this, std::move(connection));
    }
  }
  auto connection = std::make_unique<Connection>();
  connection->file = file;
  connection->identity = identity;
  LibraryDatabase::OpenFile(connection->db, file);
  connection->db.execDML(kCacheSize);
  return Lease(this, std::move(connection));
}

void ListingConnections::GiveBack(std::unique_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
}

}  // namespace library
