// SPDX-License-Identifier: MIT
// The reader's interactive sign-in: the sign-in page, served by the reader's
// own command server, whose requests go to the page service below. The
// page's address is printed and opened in the desktop's browser.
//
// Main thread only. The page service must outlive the object, and the
// reader's command server must hand it the page's commands (PageCommands).
#ifndef VELLUM_READER_PAGE_SIGN_IN_H_
#define VELLUM_READER_PAGE_SIGN_IN_H_

#include <functional>
#include <string>

#include "accounts/sign_in_page_service.h"
#include "cmdserver/command_handler.h"
#include "reader/reader_app.h"

namespace reader {

class PageSignIn : public ReaderSignIn {
 public:
  // `show` opens a whole page address; empty: print it and open it with the
  // desktop's browser.
  explicit PageSignIn(accounts::SignInPageService* pages,
                      std::function<void(const std::string&)> show = {});

  int SignIn(int port, ReaderUser* user) override;

 private:
  accounts::SignInPageService* pages_;
  std::function<void(const std::string&)> show_;
};

// The sign-in page's commands as a command table.
class PageCommands : public cmdserver::CommandHandler {
 public:
  explicit PageCommands(accounts::SignInPageService* pages) : pages_(pages) {}
  void Dispatch(const cmdserver::CommandRequest& request,
                cmdserver::CommandResponse* response) override;

 private:
  accounts::SignInPageService* pages_;
};

}  // namespace reader

#endif  // VELLUM_READER_PAGE_SIGN_IN_H_
