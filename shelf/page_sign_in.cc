// SPDX-License-Identifier: MIT
#include "shelf/page_sign_in.h"

#include <cstdio>

#include "accounts/info_document.h"
#include "accounts/last_user_file.h"
#include "accounts/shelf_account.h"
#include "common/codecs.h"
#include "platform/process.h"
#include "platform/user_language.h"
#include "ui/window/browser_window_surface.h"

namespace shelf {
namespace {

SignInOutcome Outcome(const accounts::ShelfSignInResult& result) {
  SignInOutcome outcome;
  outcome.result = result.result;
  if (result.result <= 0) return outcome;
  outcome.user = result;
  outcome.info_document = result.info_document;
  return outcome;
}

accounts::InfoServerValues Server(const SignInContext& context) {
  return accounts::CurrentServerValues(context.port, context.version, context.found_old_books);
}

}  // namespace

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

PageSignIn::PageSignIn(accounts::SignInPageService* pages,
                       std::function<void(const std::string&)> show,
                       platform::MessageQueue* queue, accounts::Clock* clock,
                       cmdserver::ChannelService* channels)
    : pages_(pages),
      channels_(channels),
      show_(show ? std::move(show) : ShowPageInBrowser),
      queue_(queue),
      clock_(clock ? clock : &accounts::SystemClock()) {}

PageSignIn::~PageSignIn() {
  StopBackgroundJobs();
  if (channel_) channels_->Detach(channel_);
}

void PageSignIn::ReleaseHeldMessages() {
  for (const platform::ThreadMessage& message : held_)
    platform::PostToThread(platform::CurrentThreadId(), message);
  held_.clear();
}

accounts::SignInEnvironment PageSignIn::Environment(const SignInContext& context) {
  accounts::SignInEnvironment env;
  env.pages = pages_;
  std::string origin = "http://127.0.0.1:" + std::to_string(context.port);
  if (channels_ && !channel_) {
    channel_ = std::make_shared<cmdserver::PageChannel>("signin");
    channels_->Attach(channel_);
  }
  // Each page gets a launch code of its own, spent when it opens.
  env.show_page = [this, origin](const std::string& page) {
    std::string address = origin + page;
    if (channel_) {
      address += (page.find('?') == std::string::npos ? "?launch=" : "&launch=") +
                 channels_->LaunchCode(*channel_);
    }
    show_(address);
  };
  env.dialog.clock = clock_;
  env.dialog.network_test = network_test_;
  env.dialog.language = platform::CurrentUserLanguage();
  env.dialog.open_address = [](const std::string& address) {
    platform::OpenAddressWithDesktop(address);
  };
  if (queue_) {
    env.dialog.keep_running = [this] {
      bool quit = false;
      while (auto message = queue_->Get(0)) {
        quit = quit || message->message == platform::kQuitMessage;
        held_.push_back(*message);
      }
      return !quit;
    };
  }
  return env;
}

std::optional<SignInOutcome> PageSignIn::RestoreLastUser(const SignInContext& context) {
  auto restored = accounts::RestoreLastShelfUser(Server(context));
  if (!restored) return std::nullopt;
  return Outcome(*restored);
}

SignInOutcome PageSignIn::ShowSignInDialog(int kind, std::string_view initial_uid,
                                           const SignInContext& context) {
  SignInOutcome outcome = Outcome(
      accounts::SignInWithPage(Environment(context), kind, initial_uid, Server(context)));
  ReleaseHeldMessages();
  return outcome;
}

SignInOutcome PageSignIn::SignInByAddress(std::string_view address,
                                          const SignInContext& context) {
  return Outcome(accounts::SignInByStoreAddress(address, Server(context)));
}

SignInOutcome PageSignIn::SignInNamedUser(std::string_view uid, const SignInContext& context) {
  SignInOutcome outcome =
      Outcome(accounts::SignInNamedUser(Environment(context), uid, Server(context)));
  ReleaseHeldMessages();
  return outcome;
}

std::optional<SignInOutcome> PageSignIn::ChangeUser(std::string_view current_uid,
                                                    const SignInContext& context) {
  auto changed = accounts::ChangeUser(Environment(context), current_uid, Server(context));
  ReleaseHeldMessages();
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
  hooks.refreshed = [refreshed = std::move(refreshed)](const accounts::ShelfSignInResult& r) {
    if (refreshed) refreshed(Outcome(r));
  };
  hooks.done = std::move(done);
  refresher_ = std::make_unique<accounts::TokenRefresher>(*clock_, std::move(hooks));
  refresher_->Start(user.uid, user.password, user.token, Server(context));
}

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
  accounts::WriteLastUser(common::AnsiToUtf8(user.uid), user.token, clock_->Now());
}

}  // namespace shelf
