// SPDX-License-Identifier: MIT
// The books the reader has open, newest first, with a count of current users
// for each. Opening a book takes one reference; FindBook takes one; Release
// gives one back. An open trims the cache: books nobody references are closed,
// except the newest one already there, so a book the movie is still reading
// stays open.
//
// Thread-safe: the command server's client threads look books up while the
// start-up's worker opens one. One lock serialises open, find and release; a
// book's bytes are read outside it. A book handed out stays alive while the
// caller holds it, even when a later open removes it from the cache.
#ifndef VELLUM_READER_BOOK_CACHE_H_
#define VELLUM_READER_BOOK_CACHE_H_

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "reader/reader_book.h"

namespace reader {

class BookCache {
 public:
  using Opener = std::function<std::unique_ptr<ReaderBook>(const std::string& address)>;

  // `opener` opens a book for an address; nullptr means it failed.
  explicit BookCache(Opener opener) : opener_(std::move(opener)) {}
  BookCache(const BookCache&) = delete;
  BookCache& operator=(const BookCache&) = delete;

  // Every cached book with the same path (any letter case) gets one more
  // reference, then a new book is opened for `address`. On success the
  // unreferenced books are closed (walking from the oldest, never the newest
  // one that was there) and the new book goes first with one reference.
  // nullptr when the book does not open; the cache then keeps what it had.
  std::shared_ptr<ReaderBook> Open(const std::string& address);

  // The newest book with id `book_id` (case-sensitive), with one reference
  // taken; nullptr when none is open.
  std::shared_ptr<ReaderBook> FindBook(std::string_view book_id);

  // Gives one reference back; the count never goes below 0.
  void Release(const ReaderBook* book);

  // Takes the book out of the cache (an open that failed after the book was
  // made); it closes once its last holder lets it go.
  void Remove(const ReaderBook* book);

  // Closes every book.
  void Clear();

  // How many books are open, and a book's reference count (0 when it is not
  // in the cache).
  size_t size() const;
  int references(const ReaderBook* book) const;

 private:
  struct Entry {
    std::shared_ptr<ReaderBook> book;
    int references = 0;
  };

  const Opener opener_;
  mutable std::mutex mu_;
  std::list<Entry> books_;  // newest first; guarded by mu_
};

}  // namespace reader

#endif  // VELLUM_READER_BOOK_CACHE_H_
