// SPDX-License-Identifier: MIT
#include "reader/book_information.h"

#include <ctime>

#include "bookfile/ascii_text.h"
#include "common/codecs.h"
#include "common/xml_dom_document.h"
#include "platform/clock.h"
#include "reader/reader_strings.h"

namespace reader {
namespace {

// Service codes 2 and 3 share one message. Any other positive code apart from 6 gets the general
// open error.
int MessageFor(int error_code) {
  switch (error_code) {
    case 2:
    case 3:
      return kBookWrecked;
    case 6:
      return kNoConnection;
    default:
      return kUnknownOpenError;
  }
}

// An author or publisher the store left unnamed.
std::string OrDashes(std::string text) {
  // The comparison ignores letter case, so "UNDEFINE" and "Undefined" also become dashes.
  if (text.empty() || bookfile::EqualsIgnoreCase(text, "undefine") ||
      bookfile::EqualsIgnoreCase(text, "undefined"))
    return "---";
  return text;
}

// The time in the local zone, in the layout of the string table.
std::string LocalTimeText(int64_t seconds, platform::UserLanguage language) {
  platform::CalendarTime t = platform::LocalCalendarTime(seconds);
  // The tm is value-initialised, so the fields not set below stay zero.
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_wday = t.weekday;
  char text[64];
  // strftime returns 0 when the result does not fit in the 64 bytes, and the text is then empty.
  size_t n = std::strftime(text, sizeof(text), ReaderString(kTimeFormat, language).c_str(), &tm);
  return std::string(text, n);
}

std::string Element(std::string_view name, std::string_view value) {
  std::string out = "<" + std::string(name) + ">";
  // Only the value is escaped; the element names are fixed by the callers.
  out += common::XmlEscape(value);
  out += "</" + std::string(name) + ">";
  return out;
}

}  // namespace

BookInformation InterpretOpenAnswer(std::string_view answer, const ReaderContext& context) {
  BookInformation info;
  common::XmlDomDocument doc;
  // If any of these steps fails, ok stays false and message_id stays 0: the answer must parse and
  // hold an ErrorCode under root.
  if (!doc.SetText(answer) || !doc.NextElement("root") || !doc.EnterElement() ||
      !doc.NextElement("ErrorCode"))
    return info;
  info.error_code = static_cast<int>(bookfile::LeadingDecimal(doc.Data()));
  // An error code of 0 (or none readable) goes on to read the book; any positive code stops here
  // with its message.
  if (info.error_code > 0) {
    info.message_id = MessageFor(info.error_code);
    return info;
  }

  doc.Rewind();
  if (!doc.NextElement("archive")) return info;
  info.book_id = doc.Attribute("id");
  info.modify_time = bookfile::LeadingDecimal(doc.Attribute("ModifyTime"));
  doc.EnterElement();
  if (!doc.NextElement("header")) return info;
  doc.EnterElement();
  struct Names {
    std::string title, author, issuer;
  };
  // title, author and issuer of the main bookinfo
  auto read_names = [&doc] {
    Names names;
    doc.EnterElement();
    for (auto [name, field] : {std::pair{"title", &names.title},
                               std::pair{"author", &names.author},
                               std::pair{"issuer", &names.issuer}}) {
      doc.Rewind();
      if (doc.NextElement(name)) *field = doc.Data();
    }
    doc.LeaveElement();
    return names;
  };
  Names chosen, first_names;
  bool first = true;
  while (doc.NextElement("bookinfo")) {
    // Every bookinfo overwrites cx and cy, so the last record decides the page size. With a cn
    // record of 600x800 followed by an en record of 700x900, the result is 700x900.
    info.cx = static_cast<int>(bookfile::LeadingDecimal(doc.Attribute("cx")));
    info.cy = static_cast<int>(bookfile::LeadingDecimal(doc.Attribute("cy")));
    if (first) first_names = read_names();
    // A matching record is read even when it is also the first, and a later match replaces an
    // earlier one.
    if (doc.Attribute("language") == context.language_code) chosen = read_names();
    first = false;
  }
  // With no matching record, or a match with an empty title, all three names come from the first
  // record.
  if (chosen.title.empty()) chosen = first_names;
  info.title = std::move(chosen.title);
  info.author = std::move(chosen.author);
  info.issuer = std::move(chosen.issuer);
  doc.LeaveElement();  // header
  doc.LeaveElement();  // archive, back at root's children

  doc.Rewind();
  // A missing Contents or content element fails start-up with message_id 0, even though the names
  // were already read.
  if (!doc.NextElement("Contents") || !doc.EnterElement() || !doc.NextElement("content"))
    return info;
  info.first_content = doc.Attribute("name");

  // Names are converted to the system code page only after the record is chosen. OrDashes checks
  // the converted text.
  info.title = common::Utf8ToAnsi(info.title);
  info.author = OrDashes(common::Utf8ToAnsi(info.author));
  info.issuer = OrDashes(common::Utf8ToAnsi(info.issuer));

  info.document = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root>";
  info.document += Element("BookTitle", info.title);
  info.document += Element("BookId", info.book_id);
  info.document += Element("Author", info.author);
  info.document += Element("Publisher", info.issuer);
  // Issuer carries the formatted modification time, while the publisher goes under Publisher.
  // Token and key are written empty.
  info.document += Element("Issuer", LocalTimeText(info.modify_time, context.ui_language));
  info.document += Element("CompanyInfo", ReaderString(kCompanyInfo, context.ui_language));
  info.document += Element("Version", context.version_text);
  info.document += "<Token></Token>";
  info.document += Element("bFirst", context.first_run ? "1" : "0");
  info.document += Element("uid", context.uid);
  info.document += "<key></key>";
  info.document += "</root>";
  // ok is set only here, so every early return above leaves it false.
  info.ok = true;
  return info;
}

}  // namespace reader
