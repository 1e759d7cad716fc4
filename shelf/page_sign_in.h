// SPDX-License-Identifier: MIT
// The shelf's sign-in service: the user files, the store's addresses and the
// sign-in page, through the accounts subsystem. The page is shown by opening
// its address in an application window of Chromium when it is installed,
// else in the desktop's browser, and the address is always printed, so a
// user on a terminal can open it by hand.
//
// Main thread only; the page service must outlive the object.
#ifndef VELLUM_SHELF_PAGE_SIGN_IN_H_
#define VELLUM_SHELF_PAGE_SIGN_IN_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/clock.h"
#include "accounts/shelf_account.h"
#include "accounts/sign_in.h"
#include "accounts/sign_in_page_service.h"
#include "cmdserver/channel_service.h"
#include "platform/thread_message.h"
#include "shelf/shelf_services.h"

namespace shelf {

class PageSignIn : public ShelfSignIn {
 public:
  // `show` opens a full page address ("http://127.0.0.1:<port>/..."); empty:
  // ShowPageInBrowser. While the page is open the messages of `queue` (the
  // main thread's, may be null) are held back and posted again afterwards; a
  // quit message cancels the page first. `clock` (the system's when null)
  // times the dialog and the background jobs and must outlive the object.
  // `channels` (may be null) gives the page its launch code, which it
  // exchanges for the command server's access key.
  explicit PageSignIn(accounts::SignInPageService* pages,
                      std::function<void(const std::string&)> show = {},
                      platform::MessageQueue* queue = nullptr, accounts::Clock* clock = nullptr,
                      cmdserver::ChannelService* channels = nullptr);
  ~PageSignIn() override;

  // Replaces the sign-in dialog's test for a usable network.
  void set_network_test(std::function<bool()> test) { network_test_ = std::move(test); }

  std::optional<SignInOutcome> RestoreLastUser(const SignInContext& context) override;
  SignInOutcome ShowSignInDialog(int kind, std::string_view initial_uid,
                                 const SignInContext& context) override;
  SignInOutcome SignInByAddress(std::string_view address, const SignInContext& context) override;
  SignInOutcome SignInNamedUser(std::string_view uid, const SignInContext& context) override;
  std::optional<SignInOutcome> ChangeUser(std::string_view current_uid,
                                          const SignInContext& context) override;
  void StartTokenRefresh(const ShelfUser& user, const SignInContext& context,
                         std::function<bool()> movie_ready,
                         std::function<void(const SignInOutcome&)> refreshed,
                         std::function<void()> done) override;
  void StartUsageReport(std::string_view uid, std::string_view version) override;
  void StopBackgroundJobs() override;
  // The last-user file holds the uid in UTF-8 and the token; never the
  // password.
  void SaveLastUser(const ShelfUser& user) override;

 private:
  accounts::SignInEnvironment Environment(const SignInContext& context);
  // Posts the messages held back while a page was open.
  void ReleaseHeldMessages();

  accounts::SignInPageService* pages_;
  cmdserver::ChannelService* channels_;
  std::shared_ptr<cmdserver::PageChannel> channel_;  // the sign-in page's, with channels_
  std::function<void(const std::string&)> show_;
  platform::MessageQueue* queue_;
  accounts::Clock* clock_;
  std::function<bool()> network_test_;
  std::vector<platform::ThreadMessage> held_;
  std::unique_ptr<accounts::TokenRefresher> refresher_;
  std::unique_ptr<accounts::UsageReporter> usage_;
};

// Prints `address` and opens it: a Chromium application window when Chromium
// can run (ui/window/browser_window_surface.h), else the desktop's browser.
void ShowPageInBrowser(const std::string& address);

}  // namespace shelf

#endif  // VELLUM_SHELF_PAGE_SIGN_IN_H_
