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

// The shelf's state after a successful exchange with the token service.
ShelfSignInResult FromAnswer(const TokenAnswer& answer, const InfoServerValues& server) {
  ShelfSignInResult out;
  out.result = kSignedInAtServer;
  out.uid = common::Utf8ToAnsi(answer.record.uid);
  out.password = answer.record.password;
  out.token = answer.record.token;
  out.points = std::to_string(answer.record.total_points);
  out.balance = std::to_string(answer.record.remain_credits);
  out.info_document =
      BuildAnswerInfoDocument(common::Utf8ToAnsi(answer.user_info_element), server);
  return out;
}

}  // namespace

std::optional<ShelfSignInResult> RestoreLastShelfUser(const InfoServerValues& server) {
  auto user = ReadLastUserForShelf();
  if (!user) return std::nullopt;
  ShelfSignInResult out;
  out.result = kSignedInAtServer;
  out.uid = user->uid;
  out.token = user->token;
  out.password = user->password;
  out.points = "0";
  out.balance = "0";
  InfoUserValues values;
  values.uid = user->uid;
  values.nid = user->nid;
  values.token = user->token;
  values.hires = user->hires;
  values.email = user->email;
  values.my_image = user->my_image;
  out.info_document = BuildInfoDocument(values, server);
  return out;
}

ShelfSignInResult SignInWithPage(const SignInEnvironment& env, int kind,
                                 std::string_view initial_uid, const InfoServerValues& server) {
  UserSession session;
  ShelfSignInResult out;
  out.result = SignIn(env, kind, initial_uid, &session);
  if (out.result <= 0) return out;
  out.uid = session.uid;
  out.password = session.password;
  out.token = session.token;
  out.points = std::to_string(session.total_points);
  out.balance = std::to_string(session.remain_credits);
  InfoUserValues values;
  values.uid = session.uid;
  values.token = session.token;
  values.total_points = session.total_points;
  values.remain_credits = session.remain_credits;
  values.book_count = session.book_count;
  values.email = session.email;
  values.my_image = session.my_image;
  // A local sign-in's texts come from the member file in the system code
  // page and take one more conversion.
  bool local = out.result == kSignedInLocally;
  values.nid = local ? common::Utf8ToAnsi(session.nid) : session.nid;
  values.hires = local ? common::Utf8ToAnsi(session.hires) : session.hires;
  out.info_document = BuildInfoDocument(values, server);
  return out;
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
      ShelfSignInResult out;
      out.result = kSignedInLocally;
      out.uid = std::string(uid);
      out.token = answer.record.token.empty() ? stored->token : answer.record.token;
      out.points = std::to_string(stored->total_points);
      out.balance = std::to_string(stored->remain_credits);
      InfoUserValues values;
      values.uid = out.uid;
      values.nid = stored->nid;
      values.token = out.token;
      values.total_points = stored->total_points;
      values.remain_credits = stored->remain_credits;
      values.book_count = stored->book_count;
      values.hires = stored->hires;
      values.email = stored->email;
      values.my_image = stored->my_image;
      out.info_document = BuildInfoDocument(values, server);
      return out;
    }
  }
  return SignInWithPage(env, 1, uid, server);
}

std::optional<ShelfSignInResult> ChangeUser(const SignInEnvironment& env,
                                            std::string_view current_uid,
                                            const InfoServerValues& server) {
  ShelfSignInResult out = SignInWithPage(env, 0, "", server);
  // Leaving through the store page (9) signs nobody in, so it keeps the user.
  bool signed_in = out.result == kSignedInAtServer || out.result == kSignedInLocally;
  if (!signed_in || out.uid == current_uid) return std::nullopt;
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
    answer = FetchTokenWithPassword(common::UrlEncodeForm(common::AnsiToUtf8(uid)), password,
                                    MemberRecord::New(0), keep_going);
  if (answer.result == kResultSignedIn) {
    ShelfSignInResult refreshed = FromAnswer(answer, server);
    refreshed.uid = uid;
    refreshed.password = password;
    UpdateAfterRefresh(uid, true, refreshed.token, refreshed.points, refreshed.balance,
                       clock_.Now());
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
