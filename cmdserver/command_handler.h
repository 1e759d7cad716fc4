// SPDX-License-Identifier: MIT
// A program's command table: the one entry through which requests of the
// command server reach the program.
//
// Dispatch and ServeDocument run on the server's client threads, several at
// once, so an implementation keeps no per-request state of its own and
// guards whatever it shares. It must outlive the server that calls it. An
// exception it lets out closes the connection without an answer (and is
// logged).
#ifndef VELLUM_CMDSERVER_COMMAND_HANDLER_H_
#define VELLUM_CMDSERVER_COMMAND_HANDLER_H_

#include "cmdserver/command_request.h"
#include "cmdserver/command_response.h"

namespace cmdserver {

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;

  // Fills `response` for a request with a command (`do`) other than
  // "onTest"; leaving the body empty answers 404. `response` arrives with
  // the content type of the path's extension.
  virtual void Dispatch(const CommandRequest& request, CommandResponse* response) = 0;

  // A request without a command, asked before the server looks for a
  // built-in resource or file of that path: true when the path is one of the
  // program's own documents (a movie, default images), whose answer is then
  // `response` as filled, an empty body answering 404.
  virtual bool ServeDocument(const CommandRequest& request, CommandResponse* response) {
    (void)request;
    (void)response;
    return false;
  }
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_COMMAND_HANDLER_H_
