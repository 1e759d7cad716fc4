// SPDX-License-Identifier: MIT
// The reader's interactive sign-in: the sign-in page, served by the reader's
// own command server and connected through its page channel. The page's
// address is printed and opened in the desktop's browser.
//
// Main thread only.
#ifndef VELLUM_READER_PAGE_SIGN_IN_H_
#define VELLUM_READER_PAGE_SIGN_IN_H_

#include <functional>
#include <string>

#include "accounts/sign_in_page_host.h"
#include "cmdserver/channel_service.h"
#include "reader/reader_app.h"

namespace reader {

class PageSignIn : public ReaderSignIn {
 public:
  // `show` opens a whole page address; empty: print it and open it with the
  // desktop's browser.
  explicit PageSignIn(std::function<void(const std::string&)> show = {});

  int SignIn(int port, cmdserver::ChannelService* channels, ReaderUser* user) override;

 private:
  std::function<void(const std::string&)> show_;
};

}  // namespace reader

#endif  // VELLUM_READER_PAGE_SIGN_IN_H_
