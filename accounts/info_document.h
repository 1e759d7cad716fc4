// SPDX-License-Identifier: MIT
// The information document the shelf hands to its movie ("info_xml_str"):
// who is signed in, the account figures and where the program's servers are.
// Two forms: one built from values (form A) and one wrapped round the token
// service's answer (form B). Pure functions; thread-safe.
#ifndef VELLUM_ACCOUNTS_INFO_DOCUMENT_H_
#define VELLUM_ACCOUNTS_INFO_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/signed_in_user.h"

namespace accounts {

// The part of the document that describes the program and the store.
struct InfoServerValues {
  int port = 0;                // the shelf's command server
  std::string language = "cn";
  std::string web_link;        // the store web site (strServerUrl)
  std::string version;         // the shelf's version text
  bool today = true;           // profile value bToday
  std::string app_url;         // the back-office server (strLoginUrl)
  bool found_old_books = false;
};

// The current configuration: store addresses from the profile file, bToday
// from the shelf's profile (1 when absent).
InfoServerValues CurrentServerValues(int port, std::string_view version, bool found_old_books);

// Form A, from the user's uid, nid, token, figures, hires, email and
// my_image. Every value is XML-escaped, so no value can add markup.
std::string BuildInfoDocument(const SignedInUser& user, const InfoServerValues& server);

// Form B: `user_info_element` is the answer's serialised UserInfo element
// (its serialiser has already escaped its values). Every CR LF of the result
// is removed.
std::string BuildAnswerInfoDocument(std::string_view user_info_element,
                                    const InfoServerValues& server);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_INFO_DOCUMENT_H_
