// SPDX-License-Identifier: MIT
// sign_in_page_host: one sign-in through the sign-in page, for the page's
// browser test. Starts the command server on the first free port from 18179
// with the page's commands, prints "page <address>", runs the sign-in and
// prints what it left behind, then serves on until its standard input ends:
//
//   sign_in_page_host [--kind 0|1] [--uid UID]
//   result <n> uid <uid> token <yes|no> verifier <yes|no> mode <octal>
//
// Everything lives below VELLUM_HOME, which the test sets.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "accounts/member_store.h"
#include "accounts/shelf_account.h"
#include "cmdserver/access_key.h"
#include "cmdserver/channel_service.h"
#include "cmdserver/local_command_server.h"
#include "common/app_paths.h"
#include "shelf/page_sign_in.h"

int main(int argc, char** argv) {
  int kind = 0;
  std::string uid;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--kind") == 0) kind = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--uid") == 0) uid = argv[i + 1];
  }

  // As in VelShelf: every request carries the run's secret, which the page
  // gets for its launch code through the page channel.
  cmdserver::AccessKey key;
  cmdserver::ChannelService commands(&key, nullptr, "en");
  cmdserver::LocalCommandServer::Options options;
  options.commands = &commands;
  options.ports = cmdserver::AutoChangePortPolicy(18179);
  options.rules.access_key = &key;
  cmdserver::LocalCommandServer server(std::move(options));
  if (!server.Start(common::BookFolder())) {
    std::fprintf(stderr, "sign_in_page_host: the command server did not start\n");
    return 1;
  }
  shelf::PageSignIn sign_in(&commands, [](const std::string& address) {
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
  std::printf("result %d uid %s token %s verifier %s mode %o\n", accounts::Number(outcome.result),
              outcome.user.uid.c_str(), outcome.user.token.empty() ? "no" : "yes",
              member && !member->password_verifier.empty() ? "yes" : "no",
              error ? 0u : static_cast<unsigned>(perms) & 0777u);
  std::fflush(stdout);
  // The page still collects the dialog's last call, and may load again:
  // the server stays until the test ends the standard input.
  while (std::getchar() != EOF) {
  }
  server.Stop();
  return 0;
}
