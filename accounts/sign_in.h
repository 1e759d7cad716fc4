// SPDX-License-Identifier: MIT
// The sign-in entry point both programs call, and the UserSession it fills.
// SignIn shows the sign-in page, runs its dialog until it ends and reads the
// member the dialog signed in. Blocks the calling thread (the program's user
// interface thread) while the page is open.
#ifndef VELLUM_ACCOUNTS_SIGN_IN_H_
#define VELLUM_ACCOUNTS_SIGN_IN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/sign_in_page_host.h"
#include "accounts/user_login_dlg.h"

namespace accounts {

// One sign-in's result: nid is the uid after a local sign-in; the password as
// typed (empty when the remembered one was used); after a local sign-in the
// token the member file kept and no book count; email and my_image "---"
// when empty.
struct UserSession : SignedInUser {
  SignInResult result = kSignInCancelled;
};

// What SignIn needs from the program that calls it.
struct SignInEnvironment {
  // Opens the page's channel and shows the page (not when an automatic
  // sign-in succeeds by itself). REQUIRES: outlives the call.
  SignInPageHost* page = nullptr;
  int port = 0;  // the command server that serves the page
  CUserLoginDlg::Options dialog;
  std::string member_file;  // MemberFilePath() when empty
};

// The environment every program's sign-in page shares: `page` on the
// command server at `port`, texts in the user's language, the registration
// page in the desktop's browser.
SignInEnvironment PageEnvironment(SignInPageHost* page, int port);

// Signs the user in. `kind` 1 signs in at once with the member marked for
// automatic sign-in, 0 only when no usable network is available;
// `initial_uid` preselects a member. Returns the sign-in
// result (1 at the server, 2 locally, 0 cancelled, -1 gave up, 9 the store
// page asked to leave) and fills `session`; for a result of 0 or less the
// session holds only the result.
SignInResult SignIn(const SignInEnvironment& env, int kind, std::string_view initial_uid,
           UserSession* session);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SIGN_IN_H_
