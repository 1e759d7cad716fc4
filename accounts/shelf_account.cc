// SPDX-License-Identifier: MIT
#include "accounts/shelf_account.h"

#include "accounts/last_user_file.h"
#include "accounts/member_store.h"
#include "accounts/token_service.h"
#include "accounts/usage_log.h"
#include "common/codecs.h"

namespace accounts {
namespace {

using std::chrono::milliseconds;

constexpr int kMovieChecks = 15;
constexpr milliseconds kMovieCheckInterval{100};
constexpr milliseconds kRefreshDelay{500};
constexpr milliseconds kUsageReportDelay{30000};

// What the shelf keeps of a user who signed in with `result`.
ShelfSignInResult Result(SignInResult result, const SignedInUser& user, std::string info_document) {
  ShelfSignInResult out;
  static_cast<SignedInUser&>(out) = user;
  out.result = result;
  out.info_document = std::move(info_document);
  return out;
}

// The shelf's state after a successful exchange with the token service.
ShelfSignInResult FromAnswer(const TokenAnswer& answer, const InfoServerValues& server) {
  return Result(kSignedInAtServer, answer.record,
                BuildAnswerInfoDocument(answer.user_info_element, server));
}

}  // namespace

std::optional<ShelfSignInResult> RestoreLastShelfUser(const InfoServerValues& server) {
  auto user = ReadLastUserForShelf();
  if (!user) return std::nullopt;
  // The file keeps no figures: they count as 0 until the token refresh.
  return Result(kSignedInAtServer, *user, BuildInfoDocument(*user, server));
}

ShelfSignInResult SignInWithPage(const SignInEnvironment& env, int kind,
                                 std::string_view initial_uid, const InfoServerValues& server) {
  UserSession session;
  const SignInResult result = SignIn(env, kind, initial_uid, &session);
  if (!SignedIn(result)) {
    ShelfSignInResult out;
    out.result = result;
    return out;
  }
  return Result(result, session, BuildInfoDocument(session, server));
}

ShelfSignInResult SignInByStoreAddress(std::string_view address, const InfoServerValues& server) {
  TokenAnswer answer = FetchTokenAnswer(address, MemberRecord::New(0));
  if (answer.result != kResultSignedIn) return ShelfSignInResult();
  return FromAnswer(answer, server);
}

ShelfSignInResult SignInNamedUser(const SignInEnvironment& env, std::string_view uid,
                                  const InfoServerValues& server) {
  std::optional<MemberRecord> stored = ReadMemberForUser(uid);
  // Stored data alone would let anyone who can start the shelf with an
  // address become that member: the store must still accept the token.
  if (stored && !stored->token.empty()) {
    TokenAnswer answer = FetchTokenWithToken("Token", stored->token, MemberRecord::New(0));
    if (answer.result == kResultSignedIn) {
      SignedInUser user = *stored;
      user.uid = std::string(uid);
      user.password.clear();
      if (!answer.record.token.empty()) user.token = answer.record.token;
      return Result(kSignedInLocally, user, BuildInfoDocument(user, server));
    }
  }
  return SignInWithPage(env, 1, uid, server);
}

std::optional<ShelfSignInResult> ChangeUser(const SignInEnvironment& env,
                                            std::string_view current_uid,
                                            const InfoServerValues& server) {
  ShelfSignInResult out = SignInWithPage(env, 0, "", server);
  // Leaving through the store page (9) signs nobody in, so it keeps the user.
  if (!SignedIn(out.result) || out.uid == current_uid) return std::nullopt;
  return out;
}

TokenRefresher::~TokenRefresher() {
  thread_.request_stop();
  Join();
}

void TokenRefresher::Start(std::string uid, std::string password, std::string token,
                           InfoServerValues server) {
  thread_ = std::jthread([this, uid = std::move(uid), password = std::move(password),
                          token = std::move(token),
                          server = std::move(server)](std::stop_token stop) {
    Run(stop, uid, password, token, server);
    if (hooks_.done) hooks_.done();
  });
}

void TokenRefresher::Join() {
  if (thread_.joinable()) thread_.join();
}

void TokenRefresher::Run(std::stop_token stop, const std::string& uid,
                         const std::string& password, const std::string& token,
                         const InfoServerValues& server) {
  bool ready = false;
  for (int check = 0; check < kMovieChecks && !ready; ++check) {
    ready = hooks_.movie_ready && hooks_.movie_ready();
    if (!ready && !clock_.Sleep(kMovieCheckInterval, stop)) return;
  }
  if (!ready || !clock_.Sleep(kRefreshDelay, stop)) return;
  TokenAnswer answer;
  if (password.empty() && token.empty()) return;
  // Shutting down ends the exchange at once; it then counts as no answer.
  auto keep_going = [&stop] { return !stop.stop_requested(); };
  if (password.empty())
    answer = FetchTokenWithToken("Token", token, MemberRecord::New(0), keep_going);
  else
    answer = FetchTokenWithPassword(common::UrlEncodeForm(uid), password,
                                    MemberRecord::New(0), keep_going);
  if (answer.result == kResultSignedIn) {
    ShelfSignInResult refreshed = FromAnswer(answer, server);
    refreshed.uid = uid;
    refreshed.password = password;
    UpdateAfterRefresh(uid, true, refreshed.token, std::to_string(refreshed.total_points),
                       std::to_string(refreshed.remain_credits), clock_.Now());
    if (hooks_.refreshed) hooks_.refreshed(refreshed);
  } else if (answer.result != kResultNoAnswer) {
    // The store refused the remembered credentials: ask for the password
    // next time. Without an answer nothing is known, so nothing is dropped.
    UpdateAfterRefresh(uid, false, "", "", "", clock_.Now());
  }
}

UsageReporter::~UsageReporter() {
  thread_.request_stop();
  Join();
}

void UsageReporter::Start(std::string uid, std::string version) {
  thread_ = std::jthread([this, uid = std::move(uid),
                          version = std::move(version)](std::stop_token stop) {
    if (clock_.Sleep(kUsageReportDelay, stop))
      SendClientDataLog(uid, version, [&stop] { return !stop.stop_requested(); });
  });
}

void UsageReporter::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace accounts
