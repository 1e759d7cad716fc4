// SPDX-License-Identifier: MIT
#include "accounts/sign_in_page_host.h"

namespace accounts {

SignInPageHost::SignInPageHost(cmdserver::ChannelService* channels,
                               std::function<void(const std::string&)> show)
    : channels_(channels), show_(std::move(show)) {}

// Detaching the previous channel before attaching the new one leaves at most one of this host's
// channels attached; last_ keeps the newest reachable after its dialog ends.
std::shared_ptr<cmdserver::PageChannel> SignInPageHost::OpenChannel() {
  if (last_) channels_->Detach(last_);
  last_ = std::make_shared<cmdserver::PageChannel>(std::string(kSignInWindow));
  channels_->Attach(last_);
  return last_;
}

void SignInPageHost::Show(int port, const cmdserver::PageChannel& channel) {
  if (show_) {
    show_("http://127.0.0.1:" + std::to_string(port) +
          channels_->LaunchAddress(channel, kSignInPagePath));
  }
}

}  // namespace accounts
