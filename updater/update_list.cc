// SPDX-License-Identifier: MIT
#include "updater/update_list.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "common/xml_dom_document.h"
#include "updater/update_numbers.h"

namespace updater {
namespace {

// The first child of the current Catalogue named `name`, searched from the
// first child each time so that the children may come in any order.
std::optional<std::string> Child(common::XmlDomDocument& doc, std::string_view name) {
  // Entering and leaving around the search puts the cursor back on the element it started from, so
  // ParseUpdateList can ask one element for several children in turn and then go on with
  // NextElement among its siblings.
  doc.EnterElement();
  doc.Rewind();
  std::optional<std::string> data;
  if (doc.NextElement(name)) data = doc.Data();
  doc.LeaveElement();
  return data;
}

std::string HexDigest(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return {};
  return text;
}

// Digits only, so "-5" or " 12" give std::nullopt; at most 19 digits keeps std::stoull below 2^64,
// where a 20-digit value could throw.
std::optional<uint64_t> Unsigned(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
      text->size() > 19)
    return std::nullopt;
  return std::stoull(*text);
}

}  // namespace

// Serial and Expires are read as children of root before entering it; the loop then walks root's
// children and stops only at Catalogue elements, so other elements are passed over even when they
// hold a FileName.
std::optional<UpdateList> ParseUpdateList(std::string_view utf8) {
  common::XmlDomDocument doc;
  if (!doc.SetText(utf8) || !doc.NextElement("root")) return std::nullopt;
  UpdateList list;
  list.serial = Unsigned(Child(doc, "Serial"));
  if (auto expires = Child(doc, "Expires")) list.expires = ParseUtcTime(*expires);
  doc.EnterElement();
  while (doc.NextElement("Catalogue")) {
    std::optional<std::string> name = Child(doc, "FileName");
    if (!name) continue;
    UpdateEntry entry;
    entry.name = *name;
    entry.url = Child(doc, "URL").value_or("");
    entry.version = Child(doc, "Version").value_or("");
    entry.last_update = Child(doc, "LastUpdate").value_or("");
    // LeadingDecimal reads a sign, so "-1" and "4294967295" both end as 4294967295 once cast to 32
    // bits.
    entry.checksum = static_cast<uint32_t>(LeadingDecimal(Child(doc, "CheckSum").value_or("")));
    entry.run_type = static_cast<int>(LeadingDecimal(Child(doc, "RunType").value_or("")));
    entry.file_type = static_cast<int>(LeadingDecimal(Child(doc, "FileType").value_or("")));
    entry.sha256 = HexDigest(Child(doc, "Sha256").value_or(""));
    entry.length = Unsigned(Child(doc, "Length"));
    list.catalogues.push_back(std::move(entry));
  }
  return list;
}

std::optional<std::time_t> ParseUtcTime(std::string_view text) {
  using namespace std::chrono;
  std::string copy(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  int n = std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%c", &y, &mo, &d, &h, &mi, &s,
                      &tail);
  // Six fields with nothing after the "Z" give n == 6, and a trailing character would make it 7;
  // the size of exactly 20 refuses a missing "Z" or short fields, e.g. "2030-6-01T12:00:00Z" is 19
  // long.
  if (n != 6 || copy.size() != 20 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return std::nullopt;
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  auto when = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
  return static_cast<std::time_t>(duration_cast<seconds>(when.time_since_epoch()).count());
}

std::optional<std::time_t> ParseLastUpdate(std::string_view text) {
  using namespace std::chrono;
  std::string copy(text);
  while (!copy.empty() && (copy.back() == ' ' || copy.back() == 'Z')) copy.pop_back();
  size_t first = copy.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  copy = copy.substr(first);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  char sep = 0;
  // The character at index 4 picks the form: "2026/01/02" is year first, "01/02/2026" month first.
  // The month-first scan has one field fewer, so 1 is added and both succeed at 4.
  bool year_first = copy.size() > 4 && (copy[4] == '-' || copy[4] == '/');
  int read = year_first ? std::sscanf(copy.c_str(), "%4d%c%2d%*c%2d%n", &y, &sep, &mo, &d, &used)
                        : std::sscanf(copy.c_str(), "%2d/%2d/%4d%n", &mo, &d, &y, &used) + 1;
  if (read != 4) return std::nullopt;
  std::string rest = copy.substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    int time_used = 0;
    // The first %n records the end after the minutes and the second overwrites it when seconds
    // follow; for " 10:30", n is 3 and time_used is 6, the whole rest, so " 10:30x" is refused.
    int n = std::sscanf(rest.c_str(), "%c%2d:%2d%n:%2d%n", &sep, &h, &mi, &time_used, &s,
                        &time_used);
    if (n < 3 || (sep != ' ' && sep != 'T') || static_cast<size_t>(time_used) != rest.size())
      return std::nullopt;
  }
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  auto when = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
  return static_cast<std::time_t>(duration_cast<seconds>(when.time_since_epoch()).count());
}

std::string ListRefusal(const UpdateList& list, std::optional<uint64_t> accepted_serial,
                        std::time_t now) {
  // An equal serial passes, so the same list may be accepted again, and with no accepted serial
  // any serial passes; the expiry test uses <=, so a list expiring at exactly `now` is refused.
  if (!list.serial) return "the list carries no serial number";
  if (!list.expires) return "the list carries no expiry date";
  if (accepted_serial && *list.serial < *accepted_serial)
    return "the list's serial " + std::to_string(*list.serial) +
           " is older than the accepted serial " + std::to_string(*accepted_serial);
  if (*list.expires <= now) return "the list has expired";
  return {};
}

}  // namespace updater
