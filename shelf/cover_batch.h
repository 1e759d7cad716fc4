// SPDX-License-Identifier: MIT
// The cover images of a page of books in one answer, so that the shelf page
// paints a page with one request instead of one per cover.
//
// The answer is a JSON object: "covers" maps each book id that has a
// non-empty image of the kind to the image's bytes in base64 (one line); "separate"
// lists the ids whose image did not fit the answer's byte budget (the page
// fetches those one by one with "spineImage"). An id in neither has no image.
// Stateless, thread-safe.
#ifndef VELLUM_SHELF_COVER_BATCH_H_
#define VELLUM_SHELF_COVER_BATCH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace shelf {

// More ids than this in one request are refused.
inline constexpr size_t kMaxCoverBatchIds = 200;
// Image bytes one answer carries at most, before base64.
inline constexpr size_t kCoverBatchBytes = 8u << 20;

// The answer for `ids` (duplicates answered once) of image `kind` in
// `language`, read below `program_directory`. Ids, languages and kinds that
// are not plain names count as having no image.
std::string CoverBatch(std::string_view program_directory, std::string_view language,
                       std::string_view kind, const std::vector<std::string>& ids,
                       size_t byte_budget = kCoverBatchBytes);

}  // namespace shelf

#endif  // VELLUM_SHELF_COVER_BATCH_H_
