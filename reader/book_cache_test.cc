// SPDX-License-Identifier: MIT
#include "reader/book_cache.h"

#include <gtest/gtest.h>

#include "bookfile/testing/sample_book.h"
#include "platform/testing/scoped_home.h"

namespace reader {
namespace {

class BookCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : {"A", "B", "C"})
      bookfile::testing::WriteSampleBook(Path(id), bookfile::testing::SampleBook(id));
  }
  std::string Path(const std::string& id) { return home_.path() + "books/" + id + ".vellum"; }

  platform::testing::ScopedHome home_;
  BookCache cache_{[this](const std::string& address) {
    ++opened_;
    return ReaderBook::OpenLocal(address, home_.path());
  }};
  int opened_ = 0;
};

TEST_F(BookCacheTest, OpeningTheSameBookTwiceKeepsBothAndClosesNoReferencedBook) {
  std::shared_ptr<ReaderBook> first = cache_.Open(Path("A"));
  ASSERT_TRUE(first);
  // The same path again: the first copy gains a reference.
  std::shared_ptr<ReaderBook> second = cache_.Open(Path("A"));
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(cache_.size(), 2u);
  EXPECT_EQ(cache_.references(first.get()), 2);
  EXPECT_EQ(cache_.references(second.get()), 1);
  // FindBook returns the newest book of that id.
  EXPECT_EQ(cache_.FindBook("A"), second);
  EXPECT_EQ(cache_.references(second.get()), 2);
}

TEST_F(BookCacheTest, AnOpenClosesUnreferencedBooksButNeverTheNewestOneThere) {
  std::shared_ptr<ReaderBook> a = cache_.Open(Path("A"));
  cache_.Release(a.get());
  std::shared_ptr<ReaderBook> b = cache_.Open(Path("B"));
  // A was the only book, so it was the newest one there and stays.
  EXPECT_EQ(cache_.size(), 2u);
  cache_.Release(b.get());
  std::shared_ptr<ReaderBook> c = cache_.Open(Path("C"));
  // A, the oldest and unreferenced, goes; B, the newest before C, stays.
  EXPECT_EQ(cache_.size(), 2u);
  EXPECT_FALSE(cache_.FindBook("A"));
  EXPECT_TRUE(cache_.FindBook("B"));
  // A book taken out stays usable by whoever still holds it.
  EXPECT_EQ(a->ReadFile("Pages/p1.txt"), "page one");
}

TEST_F(BookCacheTest, ReferencesNeverGoBelowZeroAndAFailedOpenChangesNothing) {
  std::shared_ptr<ReaderBook> a = cache_.Open(Path("A"));
  cache_.Release(a.get());
  cache_.Release(a.get());
  EXPECT_EQ(cache_.references(a.get()), 0);
  EXPECT_FALSE(cache_.Open(Path("missing")));
  EXPECT_EQ(cache_.size(), 1u);
  EXPECT_FALSE(cache_.FindBook("missing"));
  cache_.Remove(a.get());
  EXPECT_EQ(cache_.size(), 0u);
}

}  // namespace
}  // namespace reader
