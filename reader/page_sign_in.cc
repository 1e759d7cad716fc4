// SPDX-License-Identifier: MIT
#include "reader/page_sign_in.h"

#include <cstdio>

#include "accounts/sign_in.h"
#include "platform/process.h"

namespace reader {
namespace {

void PrintAndOpen(const std::string& address) {
  std::printf("Sign in at %s\n", address.c_str());
  std::fflush(stdout);
  platform::OpenAddressWithDesktop(address);
}

}  // namespace

PageSignIn::PageSignIn(std::function<void(const std::string&)> show)
    : show_(show ? std::move(show) : PrintAndOpen) {}

int PageSignIn::SignIn(int port, cmdserver::ChannelService* channels, ReaderUser* user) {
  // The dialog's channel stays with `channels` after the dialog, for the
  // page's last calls.
  accounts::SignInPageHost page(channels, show_);
  accounts::UserSession session;
  accounts::SignInResult result =
      accounts::SignIn(accounts::PageEnvironment(&page, port), 0, "", &session);
  if (accounts::SignedIn(result)) {
    user->uid = session.uid;
    user->password = session.password;
    user->token = session.token;
  }
  return accounts::Number(result);
}

}  // namespace reader
