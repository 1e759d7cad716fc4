// SPDX-License-Identifier: MIT
// vellum-store: the suite's test store. Serves a folder of book containers
// and the store's answers over HTTP, with fault modes for tests.
//
//   vellum-store --root DIR [--host 127.0.0.1] [--port N] [--fault OPTION]...
//                [--signing-key KEY.pem] [--until-input-ends]
//
// --port 0 (the default) picks a free port. When ready it prints
// "port <number>" on a line of its own. --fault sets the plan for every book
// at the start (options as in fault_plan.h, e.g. --fault drop-after=65536
// --fault count=1). --signing-key names the Ed25519 private key (PEM) that
// signs the reader's setup downloads (setup_routes.h). --until-input-ends
// stops the store when its standard input ends, so a test's store never
// outlives the test.
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "platform/signals.h"
#include "tools/store/account_book.h"
#include "tools/store/account_routes.h"
#include "tools/store/book_routes.h"
#include "tools/store/control_routes.h"
#include "tools/store/download_routes.h"
#include "tools/store/reader_routes.h"
#include "tools/store/setup_routes.h"
#include "tools/store/store_state.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "vellum-store: %s\nusage: vellum-store --root DIR [--host H] [--port N] "
                       "[--fault OPTION]... [--signing-key KEY.pem] [--until-input-ends]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, host = "127.0.0.1", error, signing_key;
  int port = 0;
  bool until_input_ends = false;
  store::FaultPlan plan;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--root" && has_value) {
      root = argv[++i];
    } else if (arg == "--host" && has_value) {
      host = argv[++i];
    } else if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--fault" && has_value) {
      std::string option = argv[++i];
      size_t eq = option.find('=');
      std::string name = option.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
      if (!store::SetFaultOption(&plan, name, value, &error)) return Usage(error.c_str());
    } else if (arg == "--signing-key" && has_value) {
      std::optional<std::string> pem = platform::ReadWholeFile(argv[++i], 64 * 1024);
      if (!pem) return Usage("cannot read the signing key");
      signing_key = *pem;
    } else if (arg == "--until-input-ends") {
      until_input_ends = true;
    } else {
      return Usage(("unknown argument " + arg).c_str());
    }
  }
  if (root.empty()) return Usage("--root is required");

  platform::IgnoreBrokenPipeSignal();
  store::StoreState state(root, plan);
  httplib::Server server;
  // Many connections may stall or crawl at once under the fault plans.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // The book routes answer byte ranges themselves (to be able to answer them
  // wrongly on purpose), so the library's own range handling is switched off
  // by emptying the ranges it parsed. The request object is not const; the
  // handler's signature only says so.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    const_cast<httplib::Request&>(req).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  store::AddBookRoutes(server, state);
  store::AddDownloadRoutes(server, state);
  store::AddControlRoutes(server, state);
  store::AddSetupRoutes(server, state, signing_key);
  store::AccountBook accounts;
  store::AddAccountRoutes(server, state, accounts);
  store::ReadingTimes reading_times;
  store::AddReaderRoutes(server, state, reading_times);

  int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) return Usage("cannot listen on the given host and port");
  std::printf("port %d\n", bound);
  std::fflush(stdout);

  std::thread watcher;
  if (until_input_ends) {
    watcher = std::thread([&server, &state] {
      std::string ignored;
      while (std::getline(std::cin, ignored)) {
      }
      state.set_stopping();
      server.stop();
    });
  }
  server.listen_after_bind();
  state.set_stopping();
  if (watcher.joinable()) watcher.join();
  return 0;
}
