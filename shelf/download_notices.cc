// SPDX-License-Identifier: MIT
#include "shelf/download_notices.h"

#include "common/codecs.h"
#include "common/xml_dom_document.h"
#include "shelf/shelf_strings.h"

namespace shelf {

// A single name gets no punctuation. Two or three names end with "."; for example, three names
// give "A, B, C.". With four, no index reaches names.size(), so the list reads "A, B, C, ...".
std::string AddedNamesList(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return common::Utf8ToAnsi(names[0]);
  std::string list;
  const size_t shown = std::min<size_t>(names.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    list += common::Utf8ToAnsi(names[i]);
    // The last of two or three names closes the list; otherwise ", ".
    list += (i + 1 == names.size()) ? "." : ", ";
  }
  if (names.size() > 3) list += "...";
  return list;
}

// Names are joined by bare commas and get no closing period; four names give "A,B,C,...".
std::string FinishedNamesList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size() && i < 3; ++i) {
    if (i > 0) list += ",";
    list += common::Utf8ToAnsi(names[i]);
  }
  if (names.size() > 3) list += ",...";
  return list;
}

// An empty list gives no notice at all rather than a count of zero.
std::optional<std::string> AddedDownloadsNotice(const std::vector<std::string>& names,
                                                platform::UserLanguage language) {
  if (names.empty()) return std::nullopt;
  return FormatShelfString(ShelfString(kDownloadsAdded, language), static_cast<int>(names.size()),
                           AddedNamesList(names));
}

std::optional<std::string> FinishedDownloadsNotice(const std::string& finished_answer,
                                                   platform::UserLanguage language) {
  // An answer that does not parse, or whose first element is not "Root", gives no notice.
  common::XmlDomDocument document;
  if (!document.SetText(finished_answer) || !document.NextElement("Root") ||
      !document.EnterElement()) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (document.NextElement("File")) names.push_back(document.Attribute("name"));
  if (names.empty()) return std::nullopt;
  return FormatShelfString(ShelfString(kDownloadsFinished, language),
                           static_cast<int>(names.size()), FinishedNamesList(names));
}

}  // namespace shelf
