// SPDX-License-Identifier: MIT
// sign_in_page_host: one sign-in through the sign-in page, for the page's
// browser test. Starts the command server on the first free port from 18179
// with the page's commands, prints "page <address>", runs the sign-in and
// prints what it left behind:
//
//   sign_in_page_host [--kind 0|1] [--uid UID]
//   result <n> uid <uid> token <yes|no> verifier <yes|no> mode <octal>
//
// Everything lives below VELLUM_HOME, which the test sets.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "accounts/member_store.h"
#include "accounts/shelf_account.h"
#include "cmdserver/local_command_server.h"
#include "common/app_paths.h"
#include "shelf/page_sign_in.h"
#include "shelf/sign_in_commands.h"

int main(int argc, char** argv) {
  int kind = 0;
  std::string uid;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--kind") == 0) kind = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--uid") == 0) uid = argv[i + 1];
  }

  accounts::SignInPageService pages;
  shelf::SignInCommands commands(&pages, nullptr);
  cmdserver::LocalCommandServer::Options options;
  options.commands = &commands;
  options.ports = cmdserver::AutoChangePortPolicy(18179);
  cmdserver::LocalCommandServer server(std::move(options));
  if (!server.Start(common::BookFolder())) {
    std::fprintf(stderr, "sign_in_page_host: the command server did not start\n");
    return 1;
  }
  shelf::PageSignIn sign_in(&pages, [](const std::string& address) {
    std::printf("page %s\n", address.c_str());
    std::fflush(stdout);
  });
  shelf::SignInContext context;
  context.port = server.port();
  context.version = "10.0.0.1";
  shelf::SignInOutcome outcome = sign_in.ShowSignInDialog(kind, uid, context);

  accounts::MemberStore store;
  store.Load();
  auto member = store.FindMember(outcome.user.uid);
  std::error_code error;
  auto perms = std::filesystem::status(accounts::MemberFilePath(), error).permissions();
  std::printf("result %d uid %s token %s verifier %s mode %o\n", outcome.result,
              outcome.user.uid.c_str(), outcome.user.token.empty() ? "no" : "yes",
              member && !member->password_verifier.empty() ? "yes" : "no",
              error ? 0u : static_cast<unsigned>(perms) & 0777u);
  std::fflush(stdout);
  // Let the page collect the dialog's last call before the server goes.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  server.Stop();
  return 0;
}
