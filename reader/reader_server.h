// SPDX-License-Identifier: MIT
// The reader's command server: the HTTP layer of cmdserver run with the
// reader's command table on the first free port from the reader's first port,
// in steps of two.
//
// Start and Stop belong to the program's main thread; port() and address()
// may be read from any thread. The handler must outlive the server.
#ifndef VELLUM_READER_READER_SERVER_H_
#define VELLUM_READER_READER_SERVER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cmdserver/command_handler.h"
#include "cmdserver/http_server.h"

namespace reader {

// The reader's ports lie apart from the shelf's, so both run side by side.
inline constexpr uint16_t kDefaultReaderFirstPort = 10400;
// Environment variable and machine value that move the first port.
inline constexpr char kReaderFirstPortVariable[] = "VELLUM_READER_FIRST_PORT";
inline constexpr char kReaderFirstPortValue[] = "ReaderFirstPort";
inline constexpr int kReaderPortStep = 2;
inline constexpr uint32_t kReaderIdleTimeoutMs = 10000;
inline constexpr char kReaderDefaultDocument[] = "index.html";

// VELLUM_READER_FIRST_PORT, else the machine value ReaderFirstPort, else the
// built-in first port.
uint16_t ReaderFirstPort();

class ReaderServer {
 public:
  explicit ReaderServer(cmdserver::CommandHandler& handler) : handler_(handler) {}
  ~ReaderServer() { Stop(); }
  ReaderServer(const ReaderServer&) = delete;
  ReaderServer& operator=(const ReaderServer&) = delete;

  // Runs the server with `root_folder` as its document root on `first_port`,
  // or the next port in steps of two that is free, up to 65535. False when
  // no port could be used.
  bool Start(const std::string& root_folder, uint16_t first_port);
  // Ends every request in progress and closes the port.
  void Stop();

  // The port in use, -1 when the server does not run.
  int port() const { return port_; }
  // "http://127.0.0.1:%d", empty when the server does not run.
  std::string address() const;

 private:
  cmdserver::CommandHandler& handler_;
  std::unique_ptr<cmdserver::HttpServer> server_;
  std::atomic<int> port_{-1};
};

}  // namespace reader

#endif  // VELLUM_READER_READER_SERVER_H_
