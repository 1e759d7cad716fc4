// SPDX-License-Identifier: MIT
// The shelf program's command server: owns the HTTP server, the download list
// and the built-in resources, chooses the port, and answers the requests that
// carry no command (the movie, built-in resources, the pages in the install
// directory's page folder, the default images) and the "onTest" self-test. Every other
// command goes to the program's command table.
//
// Threads: construction, the setters, Start and Stop belong to the program's
// main thread; the lookups and Dispatch run on client threads too. The
// default images and the command table must be set before Start and outlive
// the object.
#ifndef VELLUM_CMDSERVER_LOCAL_COMMAND_SERVER_H_
#define VELLUM_CMDSERVER_LOCAL_COMMAND_SERVER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdserver/command_handler.h"
#include "cmdserver/download_list.h"
#include "cmdserver/embedded_resource.h"
#include "cmdserver/http_server.h"
#include "cmdserver/resource_table.h"
#include "cmdserver/socket_server.h"

namespace cmdserver {

class LocalCommandServer : private CommandHandler {
 public:
  static constexpr uint32_t kIdleTimeoutMs = 10000;
  static constexpr char kDefaultDocument[] = "index.html";
  static constexpr char kShelfMovieName[] = "Shelf_FLASH.swf";
  // Files served by path larger than this are not read.
  static constexpr uint64_t kMaxServedFileBytes = 256ull << 20;

  struct Options {
    // The program's built-in resources, served by name. The server's own
    // (the cross-domain policy) come first and win over a program's.
    std::span<const EmbeddedResource> resources;
    // Makes the download list at Start; empty: the server keeps none.
    DownloadListFactory download_lists;
    // Empty: common::ServerLogPath().
    std::string log_path;
    ServerLimits limits;
  };

  explicit LocalCommandServer(Options options);
  ~LocalCommandServer() override;

  // The program's command table for every `do` other than "onTest".
  // REQUIRES: not started; `commands` outlives this object.
  void set_commands(CommandHandler* commands) { commands_ = commands; }
  // Default images and the shelf movie, served without copying. Empty means
  // none. REQUIRES: not started; the bytes outlive this object.
  void set_default_thumbnail(std::string_view bytes) { default_thumbnail_ = bytes; }
  void set_default_spine(std::string_view bytes) { default_spine_ = bytes; }
  void set_shelf_movie(std::string_view bytes) { shelf_movie_ = bytes; }
  // The default spine image; empty when none was loaded.
  std::string_view default_spine() const { return default_spine_; }

  // Creates the root folder, the download list and the HTTP server, and runs
  // it on the first free port from `first_port` (see first_port.h): while
  // AutoChange is non-zero up to kMaxPortAttempts ports in steps of
  // kPortStep, storing the one found as ServerPort; otherwise `first_port`
  // only. port() is the last port tried. True when the server runs; false
  // also when it already runs. After a failure Start may be called again.
  bool Start(std::string root_folder, uint16_t first_port);
  // Shuts the server down (no command runs any more), then stops and
  // destroys the download list.
  void Stop();

  // Cleared by Stop; background work of the commands ends when it is.
  bool running() const { return running_; }
  // The port chosen by Start; -1 before.
  int port() const { return port_; }
  // The book folder the server was started with, or set later.
  std::string root_folder() const;
  void set_root_folder(std::string folder);
  // The root folder followed by "/BookFiles".
  std::string book_files_folder() const;

  // A built-in resource by name, any letter case.
  std::optional<std::string_view> ResourceByName(std::string_view name) const;
  // None until Start made it; valid until Stop.
  DownloadList* download_list() { return download_list_.get(); }

 private:
  void Dispatch(const CommandRequest& request, CommandResponse* response) override;
  void ServePath(const CommandRequest& request, CommandResponse* response) const;
  void ServeByName(std::string_view name, CommandResponse* response) const;

  const Options options_;
  ResourceTable resources_;
  CommandHandler* commands_ = nullptr;
  std::string_view default_thumbnail_;
  std::string_view default_spine_;
  std::string_view shelf_movie_;

  std::atomic<bool> running_{false};
  std::atomic<int> port_{-1};
  std::unique_ptr<DownloadList> download_list_;
  std::unique_ptr<HttpServer> server_;

  mutable std::mutex root_mu_;
  std::string root_folder_;  // guarded by root_mu_
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_LOCAL_COMMAND_SERVER_H_
