// SPDX-License-Identifier: MIT
#include "accounts/info_document.h"

#include "common/codecs.h"
#include "common/settings.h"

namespace accounts {
namespace {

// Appends `<name>value</name>`. Only `value` is escaped, so `name` must already be a valid tag
// name.
void Element(std::string* out, std::string_view name, std::string_view value) {
  *out += '<';
  *out += name;
  *out += '>';
  *out += common::XmlEscape(value);
  *out += "</";
  *out += name;
  *out += '>';
}

// Items shared by both forms, from ServerInfo to the end.
void AppendServerPart(std::string* out, const InfoServerValues& server) {
  Element(out, "ServerInfo", "http://127.0.0.1:" + std::to_string(server.port));
  Element(out, "Catalogue", "1");
  Element(out, "Language", server.language);
  Element(out, "WebLink", server.web_link);
  Element(out, "Version", server.version);
  Element(out, "Today", server.today ? "1" : "0");
  Element(out, "AppUrl", server.app_url);
  // The next statement closes the Info element, so both builders must call this last and append
  // nothing after it.
  Element(out, "bFindBok", server.found_old_books ? "1" : "0");
  *out += "</Info>";
}

}  // namespace

// `language` is not set here and keeps its default of "cn".
InfoServerValues CurrentServerValues(int port, std::string_view version, bool found_old_books) {
  InfoServerValues values;
  values.port = port;
  values.web_link = common::StoreWebAddress();
  values.version = std::string(version);
  // A missing profile entry reads as 1, and any nonzero value counts as shown.
  values.today = common::ShelfProfile().GetInt("COMMON", "bToday", 1) != 0;
  values.app_url = common::StoreLoginAddress();
  values.found_old_books = found_old_books;
  return values;
}

std::string BuildInfoDocument(const SignedInUser& user, const InfoServerValues& server) {
  // Form A always reports Result 0. The token goes into the "key" element and the uid into "name".
  std::string out = "<?xml version=\"1.0\"?><Info><UserInfo><Result>0</Result>";
  Element(&out, "key", user.token);
  Element(&out, "name", user.uid);
  Element(&out, "NID", user.nid);
  Element(&out, "Integral", std::to_string(user.total_points));
  Element(&out, "Balance", std::to_string(user.remain_credits));
  Element(&out, "BookCount", std::to_string(user.book_count));
  Element(&out, "Hires", user.hires);
  Element(&out, "Email", user.email);
  Element(&out, "MyImage", user.my_image);
  out += "</UserInfo>";
  AppendServerPart(&out, server);
  return out;
}

// `user_info_element` is inserted as it is, with no escaping.
std::string BuildAnswerInfoDocument(std::string_view user_info_element,
                                    const InfoServerValues& server) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Info>";
  text += user_info_element;
  AppendServerPart(&text, server);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only together with the LF that follows it; for example, "a\r\nb" becomes
    // "ab", but "a\rb" and "a\nb" stay. The filter runs over the whole text, including the server
    // values.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace accounts
