// SPDX-License-Identifier: MIT
#include "library/listing_cache.h"

namespace library {

namespace {

// Joins file and query with a newline so that one map key names one view; the stamp is kept in the
// entry rather than in the key, so a new stamp replaces the view's entry instead of adding one.
std::string Key(const std::string& file, const std::string& query) {
  std::string key = file;
  key += '\n';
  key += query;
  return key;
}

}  // namespace

std::shared_ptr<const ViewRows> ListingCache::Find(const std::string& file,
                                                   const std::string& query,
                                                   const std::string& stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = index_.find(Key(file, query));
  // A stale entry is not removed here; it stays until Store for the same file drops it or it falls
  // off the end.
  if (found == index_.end() || found->second->stamp != stamp) return nullptr;
  // splice moves the node to the front without invalidating the iterator that index_ holds,
  // marking the entry most recently used.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->rows;
}

void ListingCache::Erase(Entries::iterator entry) {
  ids_ -= entry->rows->size();
  index_.erase(Key(entry->file, entry->query));
  entries_.erase(entry);
}

void ListingCache::Store(const std::string& file, const std::string& query,
                         const std::string& stamp, std::shared_ptr<const ViewRows> rows) {
  // A row list larger than the whole budget could never be kept, so it is refused before taking
  // the lock.
  if (rows->size() > kMaxIds) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    // Drops the file's entries of any other stamp, and an older entry of this same query, so each
    // key maps to one node.
    if (it->file == file && (it->stamp != stamp || it->query == query)) Erase(it);
    it = next;
  }
  ids_ += rows->size();
  entries_.push_front({file, query, stamp, std::move(rows)});
  // The new entry is at the front and holds at most kMaxIds ids, so the eviction loop that follows
  // always stops before reaching it.
  index_[Key(file, query)] = entries_.begin();
  while (entries_.size() > kMaxEntries || ids_ > kMaxIds) Erase(std::prev(entries_.end()));
}

}  // namespace library
