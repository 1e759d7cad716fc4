// SPDX-License-Identifier: MIT
// A member stored for automatic sign-in in the current home, so that a shelf
// started there signs in by itself instead of waiting on the sign-in page.
#ifndef VELLUM_ACCOUNTS_TESTING_REMEMBERED_MEMBER_H_
#define VELLUM_ACCOUNTS_TESTING_REMEMBERED_MEMBER_H_

#include <string>

namespace accounts::testing {

// Adds `uid` with token "token" and password "password" (a cheap verifier)
// to the member file; a test failure when it cannot be stored.
void RememberMemberForAutoSignIn(const std::string& uid = "tester");

}  // namespace accounts::testing

#endif  // VELLUM_ACCOUNTS_TESTING_REMEMBERED_MEMBER_H_
