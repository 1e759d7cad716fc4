// SPDX-License-Identifier: MIT
// BookInfo: one bookinfo row, a book's bibliographic record in one language,
// and its XML form in the shelf listings.
#ifndef VELLUM_LIBRARY_BOOK_INFO_H_
#define VELLUM_LIBRARY_BOOK_INFO_H_

#include <string>

#include "common/sql_query.h"
#include "common/xml_document.h"

namespace library {

struct BookInfo {
  // The twelve columns in table order; volume as its text.
  std::string id;
  std::string language;
  std::string seriestitle;
  std::string title;
  std::string volume;
  std::string author;
  std::string country;
  std::string issuer;
  std::string translator;
  std::string copyright;
  std::string keywords;
  std::string description;

  // From a row holding the twelve columns in table order (NULL reads as "").
  static BookInfo FromRow(const common::SqlQuery& row);

  // Adds "bookinfo" with attributes id and language and one child per field
  // (seriestitle, title, volume, country, author, issuer, translator,
  // copyright, description, keywords) after the document's main element; the
  // new element is main afterwards, at the same level.
  void AddTo(common::XmlDocument& doc) const;
};

}  // namespace library

#endif  // VELLUM_LIBRARY_BOOK_INFO_H_
