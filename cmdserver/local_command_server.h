// SPDX-License-Identifier: MIT
// A program's command server: the HTTP server on a port its policy finds,
// answering "onTest" itself, a program's own documents and commands through
// its command table, and other requests without a command from the built-in
// resources and the program files of the install directory (served_file.h).
// The shelf, the reader and the other programs each run one; what a program
// keeps for its commands lives with its command table, not here.
//
// Threads: construction, Start and Stop belong to the program's main thread;
// the lookups and Dispatch run on client threads too. The command table and
// the resources outlive the object.
#ifndef VELLUM_CMDSERVER_LOCAL_COMMAND_SERVER_H_
#define VELLUM_CMDSERVER_LOCAL_COMMAND_SERVER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdserver/access_key.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/embedded_resource.h"
#include "cmdserver/first_port.h"
#include "cmdserver/http_server.h"
#include "cmdserver/resource_table.h"
#include "cmdserver/socket_server.h"

namespace cmdserver {

// The rules every request meets.
struct ServerRules {
  ServerLimits limits;
  // Silence on a connection before it is closed.
  uint32_t idle_timeout_ms = 10000;
  // Empty: common::ServerLogPath().
  std::string log_path;
  // The per-run secret every request must carry (access_key.h); null: none.
  const AccessKey* access_key = nullptr;
};

class LocalCommandServer : private CommandHandler {
 public:
  static constexpr char kDefaultDocument[] = "index.html";
  // Files served by path larger than this are not read.
  static constexpr uint64_t kMaxServedFileBytes = 256ull << 20;

  struct Options {
    // The program's command table; null: only "onTest" and resources.
    CommandHandler* commands = nullptr;
    // The program's built-in resources, served by name. The server's own
    // (the cross-domain policy) come first and win over a program's.
    std::span<const EmbeddedResource> resources;
    PortPolicy ports;
    ServerRules rules;
  };

  explicit LocalCommandServer(Options options);
  ~LocalCommandServer() override;

  // Runs the HTTP server for `root_folder` on the first port of the policy
  // that it can listen on. port() is the last port tried. True when the
  // server runs; false also when it already runs. After a failure Start may
  // be called again.
  bool Start(std::string root_folder);
  // Shuts the server down: no command runs any more when it returns.
  void Stop();

  bool running() const { return server_ && server_->running(); }
  // The port chosen by Start; -1 before.
  int port() const { return port_; }

  // A built-in resource by name, any letter case.
  std::optional<std::string_view> ResourceByName(std::string_view name) const;

 private:
  void Dispatch(const CommandRequest& request, CommandResponse* response) override;
  void ServeByName(std::string_view name, CommandResponse* response) const;

  const Options options_;
  ResourceTable resources_;
  std::atomic<int> port_{-1};
  std::unique_ptr<HttpServer> server_;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_LOCAL_COMMAND_SERVER_H_
