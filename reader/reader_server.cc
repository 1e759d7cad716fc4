// SPDX-License-Identifier: MIT
#include "reader/reader_server.h"

#include "cmdserver/first_port.h"
#include "common/app_paths.h"
#include "common/file_routines.h"

namespace reader {

uint16_t ReaderFirstPort() {
  return cmdserver::FirstServerPort(kReaderFirstPortVariable, kReaderFirstPortValue,
                                    kDefaultReaderFirstPort);
}

bool ReaderServer::Start(const std::string& root_folder, uint16_t first_port) {
  // Stops any running server first, so a second Start replaces it and port_ stays -1 until a new
  // port is taken.
  Stop();
  common::CreateFolderTree(root_folder);
  server_ = std::make_unique<cmdserver::HttpServer>(handler_, common::ServerLogPath());
  // The counter is 32-bit so that adding the step past 65534 ends the loop instead of wrapping to
  // 0; from 4000 the ports tried are 4000, 4002, 4004 and so on.
  for (uint32_t port = first_port; port < 65535; port += kReaderPortStep) {
    if (server_->Run(root_folder, kReaderDefaultDocument, static_cast<uint16_t>(port),
                     kReaderIdleTimeoutMs)) {
      port_ = static_cast<int>(port);
      return true;
    }
    // When the server reports listen_failed, the search stops rather than trying further ports.
    if (server_->listen_failed()) break;
  }
  server_.reset();
  return false;
}

void ReaderServer::Stop() {
  // Cleared before the shutdown, so other threads see no address for a server that is closing.
  port_ = -1;
  if (server_) server_->Shutdown();
  server_.reset();
}

std::string ReaderServer::address() const {
  // The atomic is read once, so the check and the text use the same value even if Stop runs
  // meanwhile.
  int port = port_;
  return port < 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace reader
