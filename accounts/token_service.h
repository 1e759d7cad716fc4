// SPDX-License-Identifier: MIT
// The store's token service ("/GetUserToken.aspx" on the back-office server)
// and sign-in through a store page's address. Each call blocks its thread
// for one HTTP exchange; the functions are thread-safe.
//
// Credentials never travel in the clear to another machine: an http address
// whose host is not this machine is asked over https instead. The password
// goes in a form body, percent-encoded like the user ID, never in the
// address.
//
// Result codes: 0 signed in; 1 wrong user ID or password, or the request was
// cancelled; 9 no answer, an answer that is not XML or lacks UserInfo or
// Result, or a success that names no user (or, for a password, another user
// than the one asked for); any other value is the store's own.
#ifndef VELLUM_ACCOUNTS_TOKEN_SERVICE_H_
#define VELLUM_ACCOUNTS_TOKEN_SERVICE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "accounts/clock.h"
#include "accounts/member_record.h"
#include "accounts/member_store.h"

namespace accounts {

inline constexpr int kResultSignedIn = 0;
inline constexpr int kResultWrongPassword = 1;
inline constexpr int kResultNoAnswer = 9;

// One exchange's outcome: the result code, the record as the answer left it,
// and the answer's UserInfo element as the XML reader serialises it (UTF-8;
// empty when there is none).
struct TokenAnswer {
  int result = kResultNoAnswer;
  MemberRecord record;
  std::string user_info_element;
};

// Reads the answer document `body` into `answer->record`: each child of
// UserInfo that is present overwrites its field, absent ones leave it. The
// result is the answer's own Result, never one the record held before.
void ReadTokenAnswer(std::string_view body, TokenAnswer* answer);

// `url` itself when it is https or names this machine; otherwise the same
// address over https.
std::string SecureAddress(std::string_view url);

// The token service's address on the configured back-office server.
std::string TokenServiceAddress();

// The password form for `encoded_uid` (UTF-8, percent-encoded), starting
// from `record`. A `keep_going` that says false ends the exchange with no
// answer (9).
TokenAnswer FetchTokenWithPassword(std::string_view encoded_uid, std::string_view password,
                                   MemberRecord record,
                                   const std::function<bool()>& keep_going = {});
// The token form: `parameter` is "Token" (the shelf's refresh) or "token"
// (the reader's start-up).
TokenAnswer FetchTokenWithToken(std::string_view parameter, std::string_view token,
                                MemberRecord record,
                                const std::function<bool()>& keep_going = {});
// A GET of a whole address (a store page's sign-in address).
TokenAnswer FetchTokenAnswer(std::string_view url, MemberRecord record);

// Signs the member in at the token service. On 0 the member, with a
// verifier of the password and lastLogin now, is current in `store` and
// written to the member file (added when new). The cancel flag of `store` makes it return 1
// without touching the store.
int RequestToken(MemberStore* store, std::string_view encoded_uid, std::string_view password,
                 int32_t auto_level, Clock& clock);

// Signs in through a whole http address given by a store page. On 0 a new
// record is the current member of `store` (it is not written to the file).
int SignInByUrl(MemberStore* store, std::string_view url, Clock& clock);

// The http address carried by a "vellums://dologon/" address: the text after
// the prefix with "http://" in front; empty when `text` has no such prefix or
// nothing follows it.
std::string DologonAddress(std::string_view text);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_TOKEN_SERVICE_H_
