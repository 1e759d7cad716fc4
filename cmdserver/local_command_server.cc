// SPDX-License-Identifier: MIT
#include "cmdserver/local_command_server.h"

#include "cmdserver/first_port.h"
#include "cmdserver/served_file.h"
#include "cmdserver/text_case.h"
#include "common/app_paths.h"
#include "common/file_routines.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace cmdserver {
namespace {

// "/seg/name": the segment between the first "/" and a second one standing
// at position 2 or later; otherwise no segment ("0") and the name is all
// after the first "/".
void SplitPath(std::string_view path, std::string_view* segment, std::string_view* name) {
  size_t first = path.find('/');
  size_t second = first == std::string_view::npos ? first : path.find('/', first + 1);
  if (second != std::string_view::npos && second >= 2) {
    *segment = path.substr(first + 1, second - first - 1);
    *name = path.substr(second + 1);
  } else {
    *segment = "0";
    *name = first == std::string_view::npos ? path : path.substr(first + 1);
  }
}

}  // namespace

LocalCommandServer::LocalCommandServer(Options options) : options_(std::move(options)) {
  resources_.Add(ServerResources());
  resources_.Add(options_.resources);
}

LocalCommandServer::~LocalCommandServer() { Stop(); }

bool LocalCommandServer::Start(std::string root_folder, uint16_t first_port) {
  if (server_ && server_->running()) return false;
  Stop();  // what a failed start left behind
  common::CreateFolderTree(root_folder);
  set_root_folder(root_folder);
  running_ = true;
  if (options_.download_lists) download_list_ = options_.download_lists(root_folder);

  std::string log_path = options_.log_path.empty() ? common::ServerLogPath() : options_.log_path;
  CommandHandler& dispatcher = *this;
  server_ = std::make_unique<HttpServer>(dispatcher, std::move(log_path), options_.limits);

  const bool search = common::ReadAutoChange() != 0;
  const int attempts = search ? kMaxPortAttempts : 1;
  uint32_t port = first_port;
  bool started = false;
  for (int i = 0; i < attempts; ++i) {
    port_ = static_cast<int>(port);
    started = server_->Run(root_folder, kDefaultDocument, static_cast<uint16_t>(port),
                           kIdleTimeoutMs);
    if (started) {
      if (search) common::WriteMachineDword("ServerPort", port);
      break;
    }
    if (server_->listen_failed() || port + kPortStep > 65535) break;
    port += kPortStep;
  }
  return started;
}

void LocalCommandServer::Stop() {
  running_ = false;
  // The commands use the download list, so no request may still be answered
  // when it goes: the server is shut down first and destroyed last.
  if (server_) server_->Shutdown();
  if (download_list_) {
    download_list_->Stop();
    download_list_.reset();
  }
  server_.reset();
}

std::string LocalCommandServer::root_folder() const {
  std::lock_guard<std::mutex> lock(root_mu_);
  return root_folder_;
}

void LocalCommandServer::set_root_folder(std::string folder) {
  std::lock_guard<std::mutex> lock(root_mu_);
  root_folder_ = std::move(folder);
}

std::string LocalCommandServer::book_files_folder() const {
  return common::JoinPath(root_folder(), "BookFiles");
}

std::optional<std::string_view> LocalCommandServer::ResourceByName(std::string_view name) const {
  return resources_.Find(name);
}

void LocalCommandServer::Dispatch(const CommandRequest& request, CommandResponse* response) {
  std::string command = request.Get("do");
  if (command.empty()) {
    ServePath(request, response);
  } else if (command == "onTest") {
    response->SetStaticBody("OK");
  } else if (commands_) {
    commands_->Dispatch(request, response);
  }
}

void LocalCommandServer::ServePath(const CommandRequest& request,
                                   CommandResponse* response) const {
  std::string_view segment, name;
  SplitPath(request.path(), &segment, &name);
  if (segment == "0") {
    if (EqualsIgnoringCase(name, kShelfMovieName)) {
      response->SetStaticBody(shelf_movie_);
      return;
    }
    response->set_cacheable(true);
    ServeByName(name, response);
  } else if (segment == "2") {
    response->set_content_type("image/jpeg");
    if (name == "spine1" || name == "spine2" || name == "spine3") {
      response->SetStaticBody(default_spine_);
    } else if (name == "Thumb") {
      response->SetStaticBody(default_thumbnail_);
    }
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
  std::optional<std::string> file = ResolvePageFile(common::InstallDirectory(), name);
  if (!file) return;
  if (std::optional<std::string> bytes = platform::ReadWholeFile(*file, kMaxServedFileBytes)) {
    response->SetBody(std::move(*bytes));
  }
}

}  // namespace cmdserver
