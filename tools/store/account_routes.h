// SPDX-License-Identifier: MIT
// The store's member services, as the programs' sign-in uses them:
//   GET|POST /login/GetUserToken.aspx  the token service: uid and pwd, or
//       Token (or token) = a token issued before; answers a UserInfo document
//   GET /login/register.aspx, /login/FindPassword.aspx  the registration and
//       password-recovery pages (placeholders)
//   GET /OrtherLogin.aspx?do=logout  the other-server login page; its form
//       (POST do=login) ends at a "vellums://dologon/..." address; do=exit leaves
//   POST /webvellum/clientfunc/clientupdate/GetClientDataLog.aspx  usage reports
// and the routes a test steers them with:
//   GET /control/member?uid=&pwd=[&nid=&hires=&email=&img=&points=&balance=&books=]
//   GET /control/account-fault?mode=  how the token service answers: "" (correctly),
//       "not-xml", "empty", "no-userinfo", "no-result", "no-token", "busy" (Result 5),
//       "minus-one" (Result -1), "other-user" (Result 0 for the member "someone-else"),
//       "odd-token" (correctly, with a token ending in "+/= &%"),
//       "slow" (correctly, after 3 seconds)
//   GET /control/expire-tokens  forgets every token issued so far
//   GET /control/usage  the usage reports received, one per line
#ifndef VELLUM_TOOLS_STORE_ACCOUNT_ROUTES_H_
#define VELLUM_TOOLS_STORE_ACCOUNT_ROUTES_H_

#include <httplib.h>

#include "tools/store/account_book.h"
#include "tools/store/store_state.h"

namespace store {

// REQUIRES: `state` and `accounts` outlive `server`'s listening.
void AddAccountRoutes(httplib::Server& server, StoreState& state, AccountBook& accounts);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_ACCOUNT_ROUTES_H_
