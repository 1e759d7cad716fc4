// SPDX-License-Identifier: MIT
#include "accounts/sign_in_page_service.h"

#include "common/codecs.h"

namespace accounts {
namespace {

constexpr std::string_view kJson = "application/json";

// Only "1" and "true" count as set; anything else, "" included, is false.
bool Flag(const std::string& value) { return value == "1" || value == "true"; }

}  // namespace

// Attaching replaces whatever channel was attached before.
void SignInPageService::Attach(std::shared_ptr<LoginChannel> channel) {
  std::lock_guard<std::mutex> lock(mu_);
  channel_ = std::move(channel);
}

// Only the attached channel is dropped, so a late Detach from an ended dialog leaves a newer
// dialog attached.
void SignInPageService::Detach(const std::shared_ptr<LoginChannel>& channel) {
  std::lock_guard<std::mutex> lock(mu_);
  if (channel_ == channel) channel_.reset();
}

// An empty session never matches, even when the channel's own session is empty.
std::shared_ptr<LoginChannel> SignInPageService::Find(const std::string& session) {
  std::lock_guard<std::mutex> lock(mu_);
  if (channel_ && !session.empty() && channel_->session() == session) return channel_;
  return nullptr;
}

std::optional<SignInPageService::Reply> SignInPageService::Handle(std::string_view command,
                                                                   const ParamLookup& param) {
  // nullopt lets the caller pass other commands on to other handlers.
  if (command != "signinEvent" && command != "signinPoll") return std::nullopt;
  std::shared_ptr<LoginChannel> channel = Find(param("session"));
  // Requests with no matching channel, and closed channels with nothing left, get this stale
  // reply.
  Reply reply{std::string(kJson), R"({"stale":true})"};
  if (!channel) return reply;

  if (command == "signinPoll") {
    // TakeCalls waits up to poll_wait_ (8 s by default) for calls to arrive.
    std::vector<std::string> calls = channel->TakeCalls(poll_wait_);
    // A page that missed the end would otherwise ask again at once, forever.
    if (calls.empty() && channel->closed()) return reply;
    std::string body = R"({"calls":[)";
    // Each call is already JSON text and is joined as it is: calls a and b give {"calls":[a,b]}.
    for (size_t i = 0; i < calls.size(); ++i) body += (i ? "," : "") + calls[i];
    reply.body = body + "]}";
    return reply;
  }

  DialogEvent event;
  event.element = param("element");
  event.event = param("event");
  event.value = param("value");
  // Form fields are read only when the page sends a non-empty "fields"; otherwise the event
  // carries just element, event and value.
  if (!param("fields").empty()) {
    LoginFields f;
    // The page speaks UTF-8; the dialog keeps the system code page.
    f.user_name = common::Utf8ToAnsi(param("username"));
    // The password is passed on as received, without the code page conversion applied to the user
    // name.
    f.password = param("strpassword");
    f.remembered = Flag(param("remembered"));
    f.remember_password = Flag(param("brempassword"));
    f.auto_login = Flag(param("bautologin"));
    f.old_user = Flag(param("olduser"));
    f.new_user = Flag(param("newuser"));
    event.fields = std::move(f);
  }
  // The event is posted before "ok" is answered.
  channel->Post(std::move(event));
  reply.body = R"({"ok":true})";
  return reply;
}

}  // namespace accounts
