// SPDX-License-Identifier: MIT
// Small containers for the tests, built with the packer at test time.
#ifndef VELLUM_BOOKFILE_TESTING_SAMPLE_BOOK_H_
#define VELLUM_BOOKFILE_TESTING_SAMPLE_BOOK_H_

#include <string>

#include "tools/book_packer.h"

namespace bookfile::testing {

// Book `id` with one "cn" record (title "Title <id>"), all four covers, the
// category tree Store (c-root) > Novels (c-novels) with DefaultCategoryID
// "c-novels", and three files: "Contents.xml", "Pages\\p1.txt" and
// "Pages\\Images\\pic.bin". A few KB in all.
tools::BookPackage SampleBook(const std::string& id = "B-0001");

// The cover bytes SampleBook uses for `kind` in `language`.
std::string SampleCover(const std::string& language, const std::string& kind);

// SampleBook packed and written to `path` (folders created).
void WriteSampleBook(const std::string& path, const tools::BookPackage& book);

}  // namespace bookfile::testing

#endif  // VELLUM_BOOKFILE_TESTING_SAMPLE_BOOK_H_
