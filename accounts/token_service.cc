// SPDX-License-Identifier: MIT
#include "accounts/token_service.h"

#include "accounts/password_verifier.h"
#include "common/codecs.h"
#include "common/http_fetch.h"
#include "common/http_url.h"
#include "common/settings.h"
#include "common/xml_dom_document.h"

namespace accounts {
namespace {

// Matched anywhere in the text, not only at its start.
constexpr std::string_view kDologonPrefix = "vellums://dologon/";

// Treats "localhost", "[::1]" and any host starting with "127." as this machine, so SecureAddress
// leaves their http addresses as they are.
bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  return host.starts_with("127.");
}

// Percent-encodes every byte but letters and digits. Unlike the query-value
// encoder this keeps "+" apart from a blank, which a password must.
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
      out += c;
    } else {
      out += '%';
      // The high and low halves of the byte each become one hex digit. For example, '+' (0x2B)
      // becomes "%2B", and a blank becomes "%20".
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Reads child `name` of the entered UserInfo into `field` when it is present.
bool ReadField(common::XmlDomDocument* doc, std::string_view name, std::string* field) {
  // Rewinds before each lookup, so every field is searched from the start of the UserInfo
  // children; the order in which fields are read need not match their order in the answer.
  doc->Rewind();
  if (!doc->NextElement(name)) return false;
  *field = doc->Data();
  return true;
}

void ReadNumber(common::XmlDomDocument* doc, std::string_view name, int32_t* field) {
  std::string text;
  // A child that is absent leaves the number as it was; a present one is parsed by DecimalValue.
  // The tests show "12abc" gives 12 and "x" gives 0.
  if (ReadField(doc, name, &text)) *field = DecimalValue(text);
}

TokenAnswer Exchange(std::string_view url, std::optional<std::string_view> form_body,
                     MemberRecord record, const std::function<bool()>& keep_going = {}) {
  // The record passed in is the starting point; the answer only overwrites the fields it carries.
  TokenAnswer answer;
  answer.record = std::move(record);
  common::HttpFetchOptions options;
  options.form_body = form_body;
  options.keep_going = keep_going;
  // Every exchange goes through SecureAddress, so the password or token reaches another machine
  // only over https. `keep_going` lets the caller end the fetch early.
  common::HttpAnswer http = common::HttpFetch(SecureAddress(url), options);
  // An empty body, whether from no connection, a cancelled fetch or an empty reply, is reported as
  // no answer without being parsed.
  if (http.body.empty()) {
    answer.result = kResultNoAnswer;
    return answer;
  }
  ReadTokenAnswer(http.body, &answer);
  return answer;
}

}  // namespace

void ReadTokenAnswer(std::string_view body, TokenAnswer* answer) {
  common::XmlDomDocument doc;
  MemberRecord& record = answer->record;
  // Cleared first, so an element from an earlier answer never survives into this one.
  answer->user_info_element.clear();
  if (body.empty() || !doc.SetText(body)) {
    answer->result = kResultNoAnswer;
    return;
  }
  // Only an answer that says how the exchange went counts: one without
  // UserInfo or Result is no answer, whatever the record held before.
  answer->result = kResultNoAnswer;
  if (doc.NextElement("UserInfo")) {
    answer->user_info_element = doc.ElementText();
    doc.EnterElement();
    std::string result;
    // The Result goes into both the answer and the record; when it is absent, the answer stays at
    // no answer.
    if (ReadField(&doc, "Result", &result)) answer->result = record.result = DecimalValue(result);
    ReadField(&doc, "token", &record.token);
    ReadField(&doc, "uid", &record.uid);
    ReadField(&doc, "nid", &record.nid);
    ReadNumber(&doc, "Integral", &record.total_points);
    ReadNumber(&doc, "Balance", &record.remain_credits);
    ReadNumber(&doc, "BuyListCount", &record.book_count);
    ReadField(&doc, "Hires", &record.hires);
    ReadField(&doc, "Email", &record.email);
    ReadField(&doc, "MyImg", &record.my_image);
    // A "pwd" child replaces the password the caller put into the record.
    ReadField(&doc, "pwd", &record.password);
  }
  // A success that names nobody signs nobody in.
  if (answer->result == kResultSignedIn && record.uid.empty()) answer->result = kResultNoAnswer;
}

std::string SecureAddress(std::string_view url) {
  auto parsed = common::ParseHttpUrl(url);
  if (!parsed || parsed->https || IsLoopbackHost(parsed->host)) return std::string(url);
  // A port that DefaultPort() reports as the default is cleared, so the https address carries no
  // port; any other port, such as 8080, stays as given.
  if (parsed->DefaultPort()) parsed->port = 0;
  parsed->https = true;
  return parsed->ToString();
}

std::string TokenServiceAddress() { return common::StoreLoginAddress() + "/GetUserToken.aspx"; }

TokenAnswer FetchTokenWithPassword(std::string_view encoded_uid, std::string_view password,
                                   MemberRecord record, const std::function<bool()>& keep_going) {
  // The user ID is already encoded by the caller. The password is percent-encoded here, so '&' and
  // '+' in it reach the service as typed.
  std::string body = "uid=" + std::string(encoded_uid) + "&pwd=" + PercentEncode(password);
  return Exchange(TokenServiceAddress(), body, std::move(record), keep_going);
}

TokenAnswer FetchTokenWithToken(std::string_view parameter, std::string_view token,
                                MemberRecord record, const std::function<bool()>& keep_going) {
  // The token form is a GET with the token in the query; there is no form body.
  std::string url =
      TokenServiceAddress() + "?" + std::string(parameter) + "=" + PercentEncode(token);
  return Exchange(url, std::nullopt, std::move(record), keep_going);
}

TokenAnswer FetchTokenAnswer(std::string_view url, MemberRecord record) {
  return Exchange(url, std::nullopt, std::move(record));
}

int RequestToken(MemberStore* store, std::string_view encoded_uid, std::string_view password,
                 int32_t auto_level, Clock& clock) {
  // The decoded ID is used for the member file and for the check of whom the store vouched for;
  // the encoded one goes in the form.
  std::string uid = common::UrlDecodeForm(encoded_uid);
  std::optional<MemberRecord> known = store->FindMember(uid);
  bool is_new = !known;
  MemberRecord record = known ? *known : MemberRecord::New(clock.Now());
  if (is_new) {
    record.uid = uid;
    record.auto_level = 7;
  }
  // Checked before the fetch and again after it, so a cancel at any point leaves the store
  // untouched and reports 1.
  if (store->IsCancelled()) return kResultWrongPassword;

  record.password = std::string(password);
  record.auto_level = auto_level;
  TokenAnswer answer = FetchTokenWithPassword(encoded_uid, password, std::move(record),
                                              [store] { return !store->IsCancelled(); });
  if (store->IsCancelled()) return kResultWrongPassword;
  if (answer.result != kResultSignedIn) return answer.result;
  // The store vouched for someone else: that is no sign-in of the user who typed.
  if (!SameUid(answer.record.uid, uid)) return kResultNoAnswer;

  MemberRecord& signed_in = answer.record;
  // Made from the record's password after the answer: the typed one, unless the answer carried
  // "pwd".
  signed_in.password_verifier = MakePasswordVerifier(signed_in.password);
  // The member who signed in last is the one the next start offers.
  signed_in.last_login = StoredTime(clock.Now());
  // A member missing from the file before the exchange is added; a known one is updated in place,
  // keeping what the answer did not carry.
  if (is_new)
    store->AddMember(signed_in);
  else
    store->UpdateMember(signed_in);
  store->SetCurrentMember(signed_in);
  return kResultSignedIn;
}

int SignInByUrl(MemberStore* store, std::string_view url, Clock& clock) {
  // Starts from a fresh record, so nothing from a stored member leaks in; on success the result is
  // made current but not written to the member file.
  TokenAnswer answer = FetchTokenAnswer(url, MemberRecord::New(clock.Now()));
  if (answer.result == kResultSignedIn) store->SetCurrentMember(answer.record);
  return answer.result;
}

std::string DologonAddress(std::string_view text) {
  size_t at = text.find(kDologonPrefix);
  if (at == std::string_view::npos) return std::string();
  std::string_view rest = text.substr(at + kDologonPrefix.size());
  if (rest.empty()) return std::string();
  return "http://" + std::string(rest);
}

}  // namespace accounts
