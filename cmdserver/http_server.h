// SPDX-License-Identifier: MIT
// The HTTP layer of the command server: turns the bytes of one connection
// into a CommandRequest, hands it to the program's CommandHandler and wraps
// what comes back into one of the fixed answer layouts (response_layout.h).
// One request per connection: every answer closes it.
//
// Parsing is deliberately small: the method and target of the request line,
// the query and form-body parameters, and the few headers the checks of
// request_guard.h and the body length need.
//
// Threads: as SocketServer. The handler, the root folder and the default
// document are read-only while the server runs.
#ifndef VELLUM_CMDSERVER_HTTP_SERVER_H_
#define VELLUM_CMDSERVER_HTTP_SERVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "cmdserver/access_key.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/command_request.h"
#include "cmdserver/mime_type_map.h"
#include "cmdserver/socket_server.h"

namespace cmdserver {

class HttpServer : public SocketServer {
 public:
  // `handler` must outlive the server.
  HttpServer(CommandHandler& handler, std::string log_path, ServerLimits limits = {});
  ~HttpServer() override;

  // Runs the server (SocketServer::Run) after giving `root_folder` a trailing
  // separator. `default_document` answers the target "/".
  bool Run(std::string root_folder, std::string default_document, uint16_t port,
           uint32_t idle_timeout_ms);

  // Fills `request` from the request text. False, logged, when the text has
  // no blank at all. A method other than GET and POST becomes a GET of
  // "/mna.html" with the status "501 Not Implemented". Body parameters are
  // stored first and query parameters after them, so the query wins.
  bool ParseRequest(std::string_view text, CommandRequest* request);

  // From now on every request must carry this secret (access_key.h); null:
  // none is asked for. REQUIRES: not running; `key` outlives the server.
  void set_access_key(const AccessKey* key) { access_key_ = key; }

 protected:
  void OnClientConnected(const std::string& address, uint16_t port) override;
  void OnResponseSent(size_t bytes) override;
  RequestState IsRequestComplete(std::string_view received) override;
  bool ProcessRequest(std::string_view received, Answer* answer) override;

 private:
  CommandHandler& handler_;
  const MimeTypeMap mime_types_;
  // Set by Run before the threads start.
  std::string root_folder_;
  std::string default_document_;
  const AccessKey* access_key_ = nullptr;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_HTTP_SERVER_H_
