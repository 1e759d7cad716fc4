// SPDX-License-Identifier: MIT
#include "shelf/page_sign_in.h"

#include <cstdio>

#include "accounts/info_document.h"
#include "accounts/last_user_file.h"
#include "accounts/shelf_account.h"
#include "platform/process.h"
#include "ui/window/browser_window_surface.h"

namespace shelf {
namespace {

// User and info document are copied only when accounts::SignedIn accepts the result. Any other
// result gives an outcome that carries just the result code, with user and info document left at
// their defaults.
SignInOutcome Outcome(const accounts::ShelfSignInResult& result) {
  SignInOutcome outcome;
  outcome.result = result.result;
  if (!accounts::SignedIn(result.result)) return outcome;
  outcome.user = result;
  outcome.info_document = result.info_document;
  return outcome;
}

// Every accounts call here takes its server values from the same three context fields: port,
// version and whether old books were found.
accounts::InfoServerValues Server(const SignInContext& context) {
  return accounts::CurrentServerValues(context.port, context.version, context.found_old_books);
}

}  // namespace

// The address is printed and flushed first, so a terminal user sees it even when no browser
// starts. A Chromium app window with the shelf's own profile folder is tried first; the desktop
// opener is used when Chromium is not found or does not start.
void ShowPageInBrowser(const std::string& address) {
  std::printf("Sign in at %s\n", address.c_str());
  std::fflush(stdout);
  const std::string chromium = ui::FindChromium();
  if (!chromium.empty() &&
      platform::StartDetachedProcess({chromium, "--user-data-dir=" + ui::BrowserProfileFolder(),
                                      "--no-first-run", "--app=" + address})) {
    return;
  }
  platform::OpenAddressWithDesktop(address);
}

// An empty show function falls back to ShowPageInBrowser and a null clock to the system clock, so
// later code uses both without checks.
PageSignIn::PageSignIn(cmdserver::ChannelService* channels,
                       std::function<void(const std::string&)> show, platform::MessageLoop* loop,
                       accounts::Clock* clock)
    : page_(channels, show ? std::move(show) : ShowPageInBrowser),
      loop_(loop),
      clock_(clock ? clock : &accounts::SystemClock()) {}

// The background jobs end with the object, just as a call to StopBackgroundJobs ends them.
PageSignIn::~PageSignIn() { StopBackgroundJobs(); }

// Each dialog environment starts from the page's defaults for the port, then takes this object's
// clock, network test and loop; an unset network test is passed on unset.
accounts::SignInEnvironment PageSignIn::Environment(const SignInContext& context) {
  accounts::SignInEnvironment env = accounts::PageEnvironment(&page_, context.port);
  env.dialog.clock = clock_;
  env.dialog.network_test = network_test_;
  env.dialog.loop = loop_;
  return env;
}

std::optional<SignInOutcome> PageSignIn::RestoreLastUser(const SignInContext& context) {
  auto restored = accounts::RestoreLastShelfUser(Server(context));
  if (!restored) return std::nullopt;
  return Outcome(*restored);
}

SignInOutcome PageSignIn::ShowSignInDialog(int kind, std::string_view initial_uid,
                                           const SignInContext& context) {
  return Outcome(
      accounts::SignInWithPage(Environment(context), kind, initial_uid, Server(context)));
}

SignInOutcome PageSignIn::SignInByAddress(std::string_view address,
                                          const SignInContext& context) {
  return Outcome(accounts::SignInByStoreAddress(address, Server(context)));
}

SignInOutcome PageSignIn::SignInNamedUser(std::string_view uid, const SignInContext& context) {
  return Outcome(accounts::SignInNamedUser(Environment(context), uid, Server(context)));
}

std::optional<SignInOutcome> PageSignIn::ChangeUser(std::string_view current_uid,
                                                    const SignInContext& context) {
  auto changed = accounts::ChangeUser(Environment(context), current_uid, Server(context));
  if (!changed) return std::nullopt;
  return Outcome(*changed);
}

void PageSignIn::StartTokenRefresh(const ShelfUser& user, const SignInContext& context,
                                   std::function<bool()> movie_ready,
                                   std::function<void(const SignInOutcome&)> refreshed,
                                   std::function<void()> done) {
  // An earlier user's refresh ends first; what it found no longer matters.
  refresher_.reset();
  accounts::TokenRefresher::Hooks hooks;
  hooks.movie_ready = std::move(movie_ready);
  // Each raw result is turned into a SignInOutcome through Outcome, and a null refreshed function
  // is skipped.
  hooks.refreshed = [refreshed = std::move(refreshed)](const accounts::ShelfSignInResult& r) {
    if (refreshed) refreshed(Outcome(r));
  };
  hooks.done = std::move(done);
  refresher_ = std::make_unique<accounts::TokenRefresher>(*clock_, std::move(hooks));
  refresher_->Start(user.uid, user.password, user.token, Server(context));
}

// Only the first call starts a reporter; later calls, even with another uid, keep the running one
// until StopBackgroundJobs.
void PageSignIn::StartUsageReport(std::string_view uid, std::string_view version) {
  if (usage_) return;
  usage_ = std::make_unique<accounts::UsageReporter>(*clock_);
  usage_->Start(std::string(uid), std::string(version));
}

void PageSignIn::StopBackgroundJobs() {
  refresher_.reset();
  usage_.reset();
}

void PageSignIn::SaveLastUser(const ShelfUser& user) {
  // The time stored beside uid and token comes from this object's clock, so a test clock also sets
  // it.
  accounts::WriteLastUser(user.uid, user.token, clock_->Now());
}

}  // namespace shelf
