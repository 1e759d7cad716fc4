// SPDX-License-Identifier: MIT
#include "library/listing_connections.h"

#include "library/library_database.h"
#include "platform/file_system.h"

namespace library {

namespace {

// Maps files up to this size; a larger library reads the rest through the
// system's cache as before. Address space only: pages are shared with the
// system's cache and nothing is copied.
constexpr char kMapSize[] = "pragma mmap_size=1073741824;";

}  // namespace

ListingConnections::Lease::~Lease() {
  if (connection_ && pool_) pool_->GiveBack(std::move(connection_));
}

ListingConnections::Lease ListingConnections::Take() {
  const std::string file = LibraryDatabase::FilePath();
  const std::string identity = platform::FileIdentity(file).value_or("");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      if (connection->file == file && !identity.empty() && connection->identity == identity)
        return Lease(this, std::move(connection));
    }
  }
  // Taken before opening: should the file be replaced in between, the
  // connection is only ever reopened once more.
  auto connection = std::make_unique<Connection>();
  connection->file = file;
  connection->identity = identity;
  LibraryDatabase::OpenFile(connection->db, file);
  connection->db.execDML(kMapSize);
  if (connection->identity.empty())
    connection->identity = platform::FileIdentity(file).value_or("");
  return Lease(this, std::move(connection));
}

void ListingConnections::GiveBack(std::unique_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
}

}  // namespace library
