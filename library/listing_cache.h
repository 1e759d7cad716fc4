// SPDX-License-Identifier: MIT
// ListingCache: the row lists of recently shown shelves, so that paging
// through a large shelf does not run its whole query again for every page.
//
// An entry is the ordered book ids of one view (the same query on the same
// file) together with the file's change stamp at the time it was read
// (common::SqlDatabase::fileChangeStamp). A lookup hands an entry back only
// for the same stamp, that is when no connection of any process has written
// to the file since; any write makes every entry of that file stale.
//
// Bounded by entries and by the ids they hold; least recently used entries
// go first. Thread-safe. The program that lists shelves owns one (the shelf
// keeps it with its command state) and hands it to every listing, which also
// reads through the cache's kept connections (see listing_connections.h).
#ifndef VELLUM_LIBRARY_LISTING_CACHE_H_
#define VELLUM_LIBRARY_LISTING_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/listing_connections.h"

namespace library {

// The rows of one view: how many joined rows it has, and the distinct book
// ids in listing order (the first occurrence of each).
class ViewRows {
 public:
  explicit ViewRows(int count = 0) : count_(count) {}
  void set_count(int count) { count_ = count; }
  int count() const { return count_; }
  void Add(std::string_view id) {
    ids_.append(id);
    ends_.push_back(static_cast<uint32_t>(ids_.size()));
  }
  size_t size() const { return ends_.size(); }
  std::string_view id(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(ids_).substr(begin, ends_[i] - begin);
  }

 private:
  int count_;
  std::string ids_;             // all ids, one after the other
  std::vector<uint32_t> ends_;  // end offset of each id in ids_
};

class ListingCache {
 public:
  static constexpr size_t kMaxEntries = 32;
  static constexpr size_t kMaxIds = 1'000'000;

  // The rows stored for `query` on `file` at `stamp`, or null.
  std::shared_ptr<const ViewRows> Find(const std::string& file, const std::string& query,
                                       const std::string& stamp);
  // Stores rows read at `stamp`, dropping the file's entries of other stamps.
  void Store(const std::string& file, const std::string& query, const std::string& stamp,
             std::shared_ptr<const ViewRows> rows);

  ListingConnections& connections() { return connections_; }

 private:
  struct Entry {
    std::string file;
    std::string query;
    std::string stamp;
    std::shared_ptr<const ViewRows> rows;
  };
  using Entries = std::list<Entry>;

  void Erase(Entries::iterator entry);  // REQUIRES: mutex_ held

  std::mutex mutex_;
  Entries entries_;  // most recently used first; guarded by mutex_
  std::unordered_map<std::string, Entries::iterator> index_;  // file + query; guarded
  size_t ids_ = 0;                                             // guarded
  ListingConnections connections_;
};

}  // namespace library

#endif  // VELLUM_LIBRARY_LISTING_CACHE_H_
