// SPDX-License-Identifier: MIT
#include "shelf/sign_in_commands.h"

namespace shelf {

// Dispatch hands the page service the "do" parameter and a lookup into the request's other
// parameters; when the service gives no reply, the request passes to next_, and with no next_ the
// response is left untouched.
void SignInCommands::Dispatch(const cmdserver::CommandRequest& request,
                              cmdserver::CommandResponse* response) {
  auto reply = pages_->Handle(request.Get("do"),
                              [&request](std::string_view name) { return request.Get(name); });
  if (!reply) {
    if (next_) next_->Dispatch(request, response);
    return;
  }
  response->set_content_type(reply->content_type);
  response->SetBody(std::move(reply->body));
}

// Only next_ can serve documents; with no next_ the answer is false.
bool SignInCommands::ServeDocument(const cmdserver::CommandRequest& request,
                                   cmdserver::CommandResponse* response) {
  return next_ && next_->ServeDocument(request, response);
}

}  // namespace shelf
