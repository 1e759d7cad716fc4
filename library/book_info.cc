// SPDX-License-Identifier: MIT
#include "library/book_info.h"

namespace library {

// Reads columns 0 to 11 through a pointer table in field order, so the select that produced `row`
// must list the columns in exactly that order; column 4, for example, lands in volume.
BookInfo BookInfo::FromRow(const common::SqlQuery& row) {
  BookInfo info;
  std::string* fields[] = {&info.id,       &info.language,   &info.seriestitle, &info.title,
                           &info.volume,   &info.author,     &info.country,     &info.issuer,
                           &info.translator, &info.copyright, &info.keywords,   &info.description};
  for (int column = 0; column < 12; ++column) *fields[column] = row.getStringField(column);
  return info;
}

// The children are written in a different order from the fields: country comes before author, and
// description before keywords. The Enter/Leave pair keeps the next element at this element's
// level.
void BookInfo::AddTo(common::XmlDocument& doc) const {
  doc.AddElement("bookinfo");
  doc.SetAttribute("id", id);
  doc.SetAttribute("language", language);
  doc.EnterElement();
  doc.AddElement("seriestitle", seriestitle);
  doc.AddElement("title", title);
  doc.AddElement("volume", volume);
  doc.AddElement("country", country);
  doc.AddElement("author", author);
  doc.AddElement("issuer", issuer);
  doc.AddElement("translator", translator);
  doc.AddElement("copyright", copyright);
  doc.AddElement("description", description);
  doc.AddElement("keywords", keywords);
  doc.LeaveElement();
}

}  // namespace library
