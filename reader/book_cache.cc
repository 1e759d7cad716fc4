// SPDX-License-Identifier: MIT
#include "reader/book_cache.h"

#include "bookfile/ascii_text.h"

namespace reader {

std::shared_ptr<ReaderBook> BookCache::Open(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& entry : books_) {
    // Letter case is ignored, so addresses that differ only in case count as the same book, and
    // each such entry gains a reference.
    if (bookfile::EqualsIgnoreCase(entry.book->path(), address)) ++entry.references;
  }
  std::shared_ptr<ReaderBook> book = opener_(address);
  if (!book) return nullptr;

  // From the oldest towards the newest, leaving the newest one there alone.
  size_t steps = books_.empty() ? 0 : books_.size() - 1;
  auto it = books_.end();
  while (steps-- > 0) {
    --it;
    // erase returns the element after the removed one, so the next --it still lands on the
    // next-newer entry.
    if (it->references == 0) it = books_.erase(it);
  }
  // The caller's reference is the new entry's count of 1.
  books_.push_front(Entry{book, 1});
  return book;
}

std::shared_ptr<ReaderBook> BookCache::FindBook(std::string_view book_id) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& entry : books_) {
    // The list is newest first, so the first match is the newest book with that id.
    if (entry.book->book_id() == book_id) {
      ++entry.references;
      return entry.book;
    }
  }
  return nullptr;
}

void BookCache::Release(const ReaderBook* book) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& entry : books_) {
    // Every entry holding that pointer is decremented, and a count at 0 stays at 0.
    if (entry.book.get() == book && entry.references > 0) --entry.references;
  }
}

void BookCache::Remove(const ReaderBook* book) {
  std::lock_guard<std::mutex> lock(mu_);
  // Only the cache's shared_ptr is dropped, so anyone still holding the book keeps it alive.
  books_.remove_if([book](const Entry& entry) { return entry.book.get() == book; });
}

void BookCache::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  books_.clear();
}

size_t BookCache::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return books_.size();
}

int BookCache::references(const ReaderBook* book) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Entry& entry : books_) {
    if (entry.book.get() == book) return entry.references;
  }
  return 0;
}

}  // namespace reader
