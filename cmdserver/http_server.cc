// SPDX-License-Identifier: MIT
#include "cmdserver/http_server.h"

#include "cmdserver/request_guard.h"
#include "cmdserver/request_text.h"
#include "cmdserver/response_layout.h"
#include "cmdserver/text_case.h"
#include "common/codecs.h"
#include "platform/clock.h"
#include "platform/roots.h"

namespace cmdserver {
namespace {

// "a=1&b=2": cut at the first line end unless the text starts with one; a
// piece without "=" or with an empty name is skipped.
void ParseParameters(std::string_view text, CommandRequest* request) {
  size_t line_end = text.find("\r\n");
  if (line_end != std::string_view::npos && line_end != 0) text = text.substr(0, line_end);
  size_t start = 0;
  for (;;) {
    size_t amp = text.find('&', start);
    std::string_view piece = text.substr(start, amp == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : amp - start);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && eq != 0) {
      request->Set(piece.substr(0, eq), common::UrlDecodeForm(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
}

}  // namespace

HttpServer::HttpServer(CommandHandler& handler, std::string log_path, ServerLimits limits)
    : SocketServer(std::move(log_path), limits), handler_(handler) {}

HttpServer::~HttpServer() { Shutdown(); }

bool HttpServer::Run(std::string root_folder, std::string default_document, uint16_t port,
                     uint32_t idle_timeout_ms) {
  if (running()) return SocketServer::Run(port, idle_timeout_ms);  // logs the refusal
  if (root_folder.empty() || root_folder.back() != platform::kPathSeparator) {
    root_folder.push_back(platform::kPathSeparator);
  }
  root_folder_ = std::move(root_folder);
  default_document_ = std::move(default_document);
  return SocketServer::Run(port, idle_timeout_ms);
}

bool HttpServer::ParseRequest(std::string_view text, CommandRequest* request) {
  request->set_status("");
  request->set_path("");
  request->ClearParameters();
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    log().Write("No 'space' found in Request String #2", "ParseRequest", 0);
    return false;
  }
  std::string_view method = text.substr(0, blank);
  std::string target;
  if (method != "GET" && method != "POST") {
    request->set_status("501 Not Implemented");
    request->set_method(CommandRequest::Method::kGet);
    target = "/mna.html";
  } else {
    request->set_method(method == "POST" ? CommandRequest::Method::kPost
                                         : CommandRequest::Method::kGet);
    size_t end = text.find(' ', blank + 1);
    target = text.substr(blank + 1, end == std::string_view::npos ? std::string_view::npos
                                                                  : end - blank - 1);
    if (target == "/") target = request->default_document();
  }

  ParseParameters(RequestBody(text), request);
  size_t question = target.find('?');
  if (question != std::string::npos) {
    ParseParameters(std::string_view(target).substr(question + 1), request);
    target.resize(question);
  }
  request->set_path(std::move(target));
  return true;
}

void HttpServer::OnClientConnected(const std::string&, uint16_t) {}

void HttpServer::OnResponseSent(size_t) {}

RequestState HttpServer::IsRequestComplete(std::string_view received) {
  return CheckRequestComplete(received, limits().max_request_bytes);
}

bool HttpServer::ProcessRequest(std::string_view received, Answer* answer) {
  // One request per connection, whatever the client asks for.
  answer->keep_alive = false;
  CommandRequest request(default_document_, root_folder_);
  if (!ParseRequest(received, &request)) return false;

  int64_t now = platform::UnixNow();
  std::string_view refusal = RefusalReason(HeaderBlock(received), port());
  if (refusal.empty() && access_key_) {
    refusal = AccessRefusal(request, HeaderBlock(received), *access_key_);
  }
  if (!refusal.empty()) {
    log().Write(refusal, "ProcessRequest", 403);
    answer->text = EmptyAnswer(kForbiddenStatus, now);
    return true;
  }

  CommandResponse response;
  const std::string& path = request.path();
  size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    if (const std::string* type = mime_types_.Find(AsciiLower(path.substr(dot + 1)))) {
      response.set_content_type(*type);
    }
  }
  handler_.Dispatch(request, &response);
  answer->text = BuildResponseText(response, now);
  if (response.redirect_location().empty()) answer->file = response.file_body();
  return true;
}

}  // namespace cmdserver
