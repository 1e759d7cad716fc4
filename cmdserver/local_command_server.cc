// SPDX-License-Identifier: MIT
#include "cmdserver/local_command_server.h"

#include "cmdserver/request_path.h"
#include "cmdserver/served_file.h"
#include "common/app_paths.h"
#include "platform/file_system.h"

namespace cmdserver {

LocalCommandServer::LocalCommandServer(Options options) : options_(std::move(options)) {
  resources_.Add(ServerResources());
  resources_.Add(options_.resources);
}

LocalCommandServer::~LocalCommandServer() { Stop(); }

bool LocalCommandServer::Start(std::string root_folder) {
  if (running()) return false;
  Stop();  // what a failed start left behind
  const ServerRules& rules = options_.rules;
  std::string log_path = rules.log_path.empty() ? common::ServerLogPath() : rules.log_path;
  CommandHandler& dispatcher = *this;
  server_ = std::make_unique<HttpServer>(dispatcher, std::move(log_path), rules.limits);
  server_->set_access_key(rules.access_key);

  const PortPolicy& policy = options_.ports;
  uint32_t port = policy.first_port;
  for (int i = 0; i < policy.attempts; ++i) {
    port_ = static_cast<int>(port);
    if (server_->Run(root_folder, kDefaultDocument, static_cast<uint16_t>(port),
                     rules.idle_timeout_ms)) {
      if (policy.found) policy.found(static_cast<uint16_t>(port));
      return true;
    }
    if (server_->listen_failed() || port + kPortStep > 65535) break;
    port += kPortStep;
  }
  return false;
}

void LocalCommandServer::Stop() {
  if (server_) server_->Shutdown();
  server_.reset();
}

std::optional<std::string_view> LocalCommandServer::ResourceByName(std::string_view name) const {
  return resources_.Find(name);
}

void LocalCommandServer::Dispatch(const CommandRequest& request, CommandResponse* response) {
  std::string command = request.Get("do");
  if (command.empty()) {
    if (options_.commands && options_.commands->ServeDocument(request, response)) return;
    RequestPath path = SplitRequestPath(request.path());
    if (path.segment != "0") return;
    response->set_cacheable(true);
    ServeByName(path.name, response);
  } else if (command == "onTest") {
    response->SetStaticBody("OK");
  } else if (options_.commands) {
    options_.commands->Dispatch(request, response);
  }
}

void LocalCommandServer::ServeByName(std::string_view name, CommandResponse* response) const {
  std::string resource_name(name.substr(name.find_first_not_of('/') == std::string_view::npos
                                            ? name.size()
                                            : name.find_first_not_of('/')));
  for (char& c : resource_name) {
    if (c == '/') c = '\\';
  }
  if (std::optional<std::string_view> bytes = resources_.Find(resource_name)) {
    response->SetStaticBody(*bytes);
    return;
  }
  std::optional<std::string> file = ResolveProgramFile(common::InstallDirectory(), name);
  if (!file) return;
  if (std::optional<std::string> bytes = platform::ReadWholeFile(*file, kMaxServedFileBytes)) {
    response->SetBody(std::move(*bytes));
  }
}

}  // namespace cmdserver
