// SPDX-License-Identifier: MIT
// The shelf listings as earlier versions of the shelf ran them: each view's
// statements exactly as they were written, with the condition and order of a
// search pasted in. The reference that tests and benchmarks hold the real
// listings to; it must only ever see trusted texts.
#ifndef VELLUM_LIBRARY_TESTING_LITERAL_LISTING_H_
#define VELLUM_LIBRARY_TESTING_LITERAL_LISTING_H_

#include <string>

#include "common/sql_database.h"

namespace library::testing {

// The from clause of a catalogue or reserved shelf. `user` upper-cased.
std::string LiteralCatalogueFrom(const std::string& user, const std::string& catalogue_id,
                                 const std::string& language);
// The from clause of a search (condition and order pasted in as they are).
std::string LiteralSearchFrom(const std::string& language, const std::string& condition,
                              const std::string& order);
// The page document those statements give: 1 with the document, -1.
int LiteralListing(common::SqlDatabase& db, const std::string& from, int page_size, int page,
                   std::string* xml);

}  // namespace library::testing

#endif  // VELLUM_LIBRARY_TESTING_LITERAL_LISTING_H_
