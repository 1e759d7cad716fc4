// SPDX-License-Identifier: MIT
// The sign-in page's host, the same in every program that signs users in:
// each sign-in dialog gets a page channel of its own ("signin"), reachable
// through the program's ChannelService, and its page is opened on a launch
// address of the program's command server. The channel of the last dialog
// stays reachable until the host's next dialog opens (it stays with the
// channel service when the host goes), so a page still collects the
// dialog's last call after the dialog has ended.
//
// Main thread only; `channels` must outlive the host.
#ifndef VELLUM_ACCOUNTS_SIGN_IN_PAGE_HOST_H_
#define VELLUM_ACCOUNTS_SIGN_IN_PAGE_HOST_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cmdserver/channel_service.h"
#include "cmdserver/page_channel.h"

namespace accounts {

// The page's address below the command server: a file of the install
// directory's ui/ folder, which the command server serves below "/0/".
inline constexpr std::string_view kSignInPagePath = "/0/ui/signin/signin.html";
// The window name of the sign-in page's channel.
inline constexpr std::string_view kSignInWindow = "signin";

class SignInPageHost {
 public:
  // `show` opens a whole address ("http://127.0.0.1:<port>/0/ui/...").
  SignInPageHost(cmdserver::ChannelService* channels,
                 std::function<void(const std::string&)> show);
  SignInPageHost(const SignInPageHost&) = delete;
  SignInPageHost& operator=(const SignInPageHost&) = delete;

  // A fresh channel for one dialog, attached; the previous dialog's goes.
  std::shared_ptr<cmdserver::PageChannel> OpenChannel();
  // Opens the page for `channel` on the command server at `port`, with a
  // launch code of its own that the page spends when it connects.
  void Show(int port, const cmdserver::PageChannel& channel);

 private:
  cmdserver::ChannelService* const channels_;
  const std::function<void(const std::string&)> show_;
  std::shared_ptr<cmdserver::PageChannel> last_;
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SIGN_IN_PAGE_HOST_H_
