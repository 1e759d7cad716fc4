// SPDX-License-Identifier: MIT
// ListingConnections: library connections kept open between listings.
//
// A listing on a connection of its own pays for opening the file, checking
// its tables and attaching the text index every time, and a search that
// reads every record reads the whole file from the system each time. A kept
// connection pays once, and keeps the pages it read (up to 64 MiB each, about
// a library of 100,000 books) until another connection writes to the file.
//
// Kept connections see every write as soon as it is committed, as any
// connection does. One whose files were replaced (another file renamed over
// the library, a text index file deleted and made again) is not handed out
// again: it is closed and a new one opened.
//
// Thread-safe: a connection is handed to one thread at a time, by a Lease.
// The pool must outlive its leases.
#ifndef VELLUM_LIBRARY_LISTING_CONNECTIONS_H_
#define VELLUM_LIBRARY_LISTING_CONNECTIONS_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/sql_database.h"

namespace library {

class ListingConnections {
 public:
  static constexpr size_t kMaxIdle = 2;

  struct Connection {
    std::string file;      // as LibraryDatabase::FilePath() named it
    std::string identity;  // of the library and its text index when opened
    common::SqlDatabase db;
  };

  // One connection for one listing; given back to the pool when it ends.
  class Lease {
   public:
    Lease(ListingConnections* pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ~Lease();
    Lease(Lease&&) = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    common::SqlDatabase& db() { return connection_->db; }
    const std::string& file() const { return connection_->file; }
    // Closes the connection instead of keeping it, after an error whose
    // cause may stay with it.
    void Discard() { connection_.reset(); }

   private:
    ListingConnections* pool_;
    std::unique_ptr<Connection> connection_;
  };

  ListingConnections() = default;
  ListingConnections(const ListingConnections&) = delete;
  ListingConnections& operator=(const ListingConnections&) = delete;

  // A connection to the library file (LibraryDatabase::FilePath()): an idle
  // one of the same file, or a new one, opened as every library connection
  // is (see LibraryDatabase::OpenFile). Throws common::CppSQLite3Exception
  // when the file cannot be opened.
  Lease Take();

 private:
  void GiveBack(std::unique_ptr<Connection> connection);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;  // guarded by mutex_
};

}  // namespace library

#endif  // VELLUM_LIBRARY_LISTING_CONNECTIONS_H_
