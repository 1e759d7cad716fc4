// SPDX-License-Identifier: MIT
#include "reader/page_sign_in.h"

#include <cstdio>

#include "accounts/sign_in.h"
#include "platform/process.h"
#include "platform/user_language.h"

namespace reader {
namespace {

void PrintAndOpen(const std::string& address) {
  std::printf("Sign in at %s\n", address.c_str());
  std::fflush(stdout);
  platform::OpenAddressWithDesktop(address);
}

}  // namespace

PageSignIn::PageSignIn(accounts::SignInPageService* pages,
                       std::function<void(const std::string&)> show)
    : pages_(pages), show_(show ? std::move(show) : PrintAndOpen) {}

int PageSignIn::SignIn(int port, ReaderUser* user) {
  accounts::SignInEnvironment env;
  env.pages = pages_;
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  env.show_page = [this, origin](const std::string& page) { show_(origin + page); };
  env.dialog.language = platform::CurrentUserLanguage();
  env.dialog.open_address = [](const std::string& address) {
    platform::OpenAddressWithDesktop(address);
  };
  accounts::UserSession session;
  int result = accounts::SignIn(env, 0, "", &session);
  if (result > 0) {
    user->uid = session.uid;
    user->password = session.password;
    user->token = session.token;
  }
  return result;
}

void PageCommands::Dispatch(const cmdserver::CommandRequest& request,
                            cmdserver::CommandResponse* response) {
  auto reply = pages_->Handle(request.Get("do"),
                              [&request](std::string_view name) { return request.Get(name); });
  if (!reply) return;
  response->set_content_type(reply->content_type);
  response->SetBody(std::move(reply->body));
}

}  // namespace reader
