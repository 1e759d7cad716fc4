// SPDX-License-Identifier: MIT
#include "downloads/download_list_file.h"

#include <charconv>
#include <cstdio>

#include "bookfile/plain_name.h"
#include "common/codecs.h"
#include "common/xml_dom_document.h"

namespace downloads {
namespace {

using common::XmlEscape;

// Writes the download list as XML and reads it back, and reads the store's download answer. Both
// readers walk an XmlDomDocument through ChildTexts, which searches each named child from the
// first child of the current <Download>, so the order of the children does not matter. Only
// ParseDownloadListFile drops entries whose id or address is unusable, and it reads back neither
// <Error> nor the retry count. IsUsableAddress uses StartsWithNoCase for its scheme test.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameBookId(text.substr(0, prefix.size()), prefix);
}

// The texts of the named children of the main element; missing ones give "".
// Leaves the document positioned on that element again.
std::vector<std::string> ChildTexts(common::XmlDomDocument& doc,
                                    std::initializer_list<std::string_view> names,
                                    std::vector<bool>* present = nullptr) {
  std::vector<std::string> texts;
  // An element that cannot be entered gives one empty text per name, so callers can index every
  // name's slot.
  if (!doc.EnterElement()) return std::vector<std::string>(names.size());
  for (std::string_view name : names) {
    // Each name is searched from the first child, so with duplicate children the first one wins.
    doc.Rewind();
    bool found = doc.NextElement(name);
    texts.push_back(found ? doc.Data() : std::string());
    if (present) present->push_back(found);
  }
  // The document stays inside the element, so the caller's next search (the UserList) starts from
  // the first child again, and the caller must leave the element itself.
  doc.Rewind();
  return texts;
}

float ParsePosition(std::string_view text) {
  float value = 0;
  // The end pointer is not checked, so "0.5x" still gives 0.5. Unparsable, negative or over-1.1
  // text gives 0: "2" becomes 0, while "1.05" is kept.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || text.empty() || value < 0 || value > 1.1f) return 0;
  return value;
}

}  // namespace

bool IsUsableBookId(std::string_view id) { return bookfile::IsPlainName(id); }

bool IsUsableAddress(std::string_view address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

std::string DownloadListFileText(const std::vector<std::unique_ptr<DownloadItem>>& queue) {
  std::string blocks;
  for (const auto& item : queue) {
    char position[64];
    // "%f" writes six decimals, so 0.25 becomes "0.250000"; a negative position is written as 0.
    std::snprintf(position, sizeof position, "%f", item->position < 0 ? 0.0 : item->position);
    blocks += "<Download>\r\n";
    blocks += "<DownloadUrl>" + XmlEscape(item->address) + "</DownloadUrl>\r\n";
    blocks += "<BookID>" + XmlEscape(item->book_id) + "</BookID>\r\n";
    blocks += "<BookName>" + XmlEscape(item->name) + "</BookName>\r\n";
    blocks += "<PublishDate>" + XmlEscape(item->publish_date) + "</PublishDate>\r\n";
    blocks += "<FileSize>" + XmlEscape(item->file_size) + "</FileSize>\r\n";
    blocks += std::string("<Position>") + position + "</Position>\r\n";
    blocks += std::string("<Pause>") + (item->paused ? "True" : "False") + "</Pause>\r\n";
    // ParseDownloadListFile does not read this back, so after a reload every entry starts without
    // error.
    blocks += std::string("<Error>") + (item->error ? "True" : "False") + "</Error>\r\n";
    blocks += "<UserList>\r\n";
    for (const std::string& user : item->users) blocks += "<UID>" + XmlEscape(user) + "</UID>\r\n";
    blocks += "</UserList>\r\n";
    blocks += "</Download>\r\n";
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Vellum>\r\n" + blocks + "\r\n</Vellum>\r\n";
}

std::vector<DownloadItem> ParseDownloadListFile(std::string_view text) {
  std::vector<DownloadItem> items;
  common::XmlDomDocument doc;
  // The root element may have any name. An empty or malformed text gives an empty list.
  if (!doc.SetText(text) || !doc.NextElement() || !doc.EnterElement()) return items;
  while (doc.NextElement("Download")) {
    std::vector<std::string> t = ChildTexts(
        doc, {"DownloadUrl", "BookID", "BookName", "PublishDate", "FileSize", "Position", "Pause"});
    DownloadItem item;
    item.address = t[0];
    item.book_id = t[1];
    item.name = t[2];
    item.publish_date = t[3];
    item.file_size = t[4];
    item.position = ParsePosition(t[5]);
    // The match ignores case, so "true" also pauses; any other text, or a missing <Pause>, leaves
    // the entry running.
    item.paused = SameBookId(t[6], "True");
    // Still inside the <Download>: its users.
    if (doc.NextElement("UserList") && doc.EnterElement()) {
      while (doc.NextElement("UID")) item.users.push_back(doc.Data());
      doc.LeaveElement();
    }
    // Leaving the <Download> lets the next search move on to its siblings.
    doc.LeaveElement();
    if (IsUsableBookId(item.book_id) && IsUsableAddress(item.address))
      items.push_back(std::move(item));
  }
  return items;
}

std::optional<std::vector<StoreAnswerBook>> ParseStoreAnswer(std::string_view text) {
  common::XmlDomDocument doc;
  // A malformed answer gives nullopt, while a well-formed one with no <Download> gives an empty
  // list, so callers can tell the two apart.
  if (!doc.SetText(text)) return std::nullopt;
  std::vector<StoreAnswerBook> books;
  if (!doc.NextElement() || !doc.EnterElement()) return books;
  while (doc.NextElement("Download")) {
    std::vector<bool> present;
    std::vector<std::string> t = ChildTexts(
        doc, {"DownloadUrl", "BookID", "BookName", "PublishDate", "FileSize"}, &present);
    // One LeaveElement matches the one EnterElement inside ChildTexts.
    doc.LeaveElement();
    StoreAnswerBook book;
    book.address = t[0];
    book.book_id = t[1];
    book.name = t[2];
    book.publish_date = t[3];
    book.file_size = t[4];
    // This tells an empty <DownloadUrl/> apart from a missing one, which both give an empty
    // address.
    book.has_address = present[0];
    books.push_back(std::move(book));
  }
  return books;
}

}  // namespace downloads
