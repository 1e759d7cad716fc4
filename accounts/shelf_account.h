// SPDX-License-Identifier: MIT
// The shelf's ways of signing the user in, each ending in what the shelf
// keeps for its run (ShelfSignInResult): the last user of the user files, the
// sign-in page, a store page's sign-in address, a user a store page named,
// and a change of user. Also the shelf's two background jobs of a run: the
// token refresh after a local sign-in and the usage report.
//
// The functions block their thread (the shelf's main thread) for their HTTP
// exchange or their page; TokenRefresher and UsageReporter run threads of
// their own, described below.
#ifndef VELLUM_ACCOUNTS_SHELF_ACCOUNT_H_
#define VELLUM_ACCOUNTS_SHELF_ACCOUNT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "accounts/clock.h"
#include "accounts/info_document.h"
#include "accounts/sign_in.h"
#include "accounts/signed_in_user.h"

namespace accounts {

struct ShelfSignInResult : SignedInUser {
  SignInResult result = kSignInCancelled;
  std::string info_document;  // for the movie
};

// The last user of the last-user file, with the information document built
// from its values and zero figures; nullopt when there is none. `result` is 1.
std::optional<ShelfSignInResult> RestoreLastShelfUser(const InfoServerValues& server);

// SignIn through the sign-in page; for a positive result the information
// document is built from the session.
ShelfSignInResult SignInWithPage(const SignInEnvironment& env, int kind,
                                 std::string_view initial_uid, const InfoServerValues& server);

// A store page's sign-in address ("http://..."): result 1 with the answer's
// information document, or 0 when the store did not sign the user in.
ShelfSignInResult SignInByStoreAddress(std::string_view address, const InfoServerValues& server);

// The user a store page named: the member file's data when the token service
// still accepts the stored token (result 2), else the sign-in page for that
// user (kind 1).
ShelfSignInResult SignInNamedUser(const SignInEnvironment& env, std::string_view uid,
                                  const InfoServerValues& server);

// A change of user: the sign-in page (kind 0). The new user when someone
// signed in (result 1 or 2) with another uid than `current_uid` (compared
// byte for byte); nullopt when nothing changes.
std::optional<ShelfSignInResult> ChangeUser(const SignInEnvironment& env,
                                            std::string_view current_uid,
                                            const InfoServerValues& server);

// The token refresh that follows a local sign-in. Start() runs it once on a
// thread of its own: it waits for the shelf's movie (up to 15 checks 100 ms
// apart, then 500 ms more), asks the token service with the password typed
// in this run or else with the token, and records the outcome in the member
// file. The hooks are called on that thread; the object's destruction stops
// the waits and the exchange and joins the thread.
class TokenRefresher {
 public:
  struct Hooks {
    std::function<bool()> movie_ready;
    // After a successful refresh: the new token, figures and the answer's
    // information document (result 1), for the user the refresh began with.
    std::function<void(const ShelfSignInResult&)> refreshed;
    // Always last: the shelf hands its information document to the movie.
    std::function<void()> done;
  };

  TokenRefresher(Clock& clock, Hooks hooks) : clock_(clock), hooks_(std::move(hooks)) {}
  ~TokenRefresher();
  TokenRefresher(const TokenRefresher&) = delete;
  TokenRefresher& operator=(const TokenRefresher&) = delete;

  // REQUIRES: called at most once.
  void Start(std::string uid, std::string password, std::string token,
             InfoServerValues server);
  // Waits for the refresh to end.
  void Join();

 private:
  void Run(std::stop_token stop, const std::string& uid, const std::string& password,
           const std::string& token, const InfoServerValues& server);

  Clock& clock_;
  Hooks hooks_;
  std::jthread thread_;
};

// Sends the usage report 30 seconds after Start(), on a thread of its own;
// destruction cancels a report not yet sent and joins the thread.
class UsageReporter {
 public:
  explicit UsageReporter(Clock& clock) : clock_(clock) {}
  ~UsageReporter();
  UsageReporter(const UsageReporter&) = delete;
  UsageReporter& operator=(const UsageReporter&) = delete;

  // `version` "a.b.c.d".
  void Start(std::string uid, std::string version);
  void Join();

 private:
  Clock& clock_;
  std::jthread thread_;
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SHELF_ACCOUNT_H_
