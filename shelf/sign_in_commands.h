// SPDX-License-Identifier: MIT
// The command-server side of the sign-in page: hands the page's commands
// ("signinEvent", "signinPoll") to the page service and every other command
// to the next table. Thread-safe as its parts are; both must outlive it.
#ifndef VELLUM_SHELF_SIGN_IN_COMMANDS_H_
#define VELLUM_SHELF_SIGN_IN_COMMANDS_H_

#include "accounts/sign_in_page_service.h"
#include "cmdserver/command_handler.h"

namespace shelf {

class SignInCommands : public cmdserver::CommandHandler {
 public:
  // `next` may be null (other commands then answer 404).
  SignInCommands(accounts::SignInPageService* pages, cmdserver::CommandHandler* next)
      : pages_(pages), next_(next) {}

  void Dispatch(const cmdserver::CommandRequest& request,
                cmdserver::CommandResponse* response) override;
  bool ServeDocument(const cmdserver::CommandRequest& request,
                     cmdserver::CommandResponse* response) override;

 private:
  accounts::SignInPageService* pages_;
  cmdserver::CommandHandler* next_;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SIGN_IN_COMMANDS_H_
