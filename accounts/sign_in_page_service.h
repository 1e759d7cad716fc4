// SPDX-License-Identifier: MIT
// The program's side of the sign-in page's requests, independent of the HTTP
// server that carries them. The page (ui/signin/) sends its element events
// as "do=signinEvent" requests and collects the dialog's calls with
// "do=signinPoll", a request that waits until there is something to say,
// because the command server answers one request per connection.
//
// One dialog is attached at a time. Every request names the dialog's session,
// so a page left over from an earlier dialog is told it is stale. Thread-safe:
// requests arrive on the command server's client threads.
#ifndef VELLUM_ACCOUNTS_SIGN_IN_PAGE_SERVICE_H_
#define VELLUM_ACCOUNTS_SIGN_IN_PAGE_SERVICE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/login_channel.h"

namespace accounts {

// The page's address below the command server, without the server part: a
// file of the install directory's ui/ folder, which the command server
// serves below "/0/".
inline constexpr std::string_view kSignInPagePath = "/0/ui/signin/signin.html";

class SignInPageService {
 public:
  struct Reply {
    std::string content_type;
    std::string body;
  };
  // Looks a request parameter up by (lower-case) name: its decoded value, or
  // "" when absent.
  using ParamLookup = std::function<std::string(std::string_view)>;

  explicit SignInPageService(std::chrono::milliseconds poll_wait = std::chrono::seconds(8))
      : poll_wait_(poll_wait) {}

  void Attach(std::shared_ptr<LoginChannel> channel);
  // Detaches `channel` if it is the attached one.
  void Detach(const std::shared_ptr<LoginChannel>& channel);

  // The answer to one request whose "do" value is `command`; nullopt when
  // the command is not the sign-in page's.
  std::optional<Reply> Handle(std::string_view command, const ParamLookup& param);

 private:
  std::shared_ptr<LoginChannel> Find(const std::string& session);

  const std::chrono::milliseconds poll_wait_;
  std::mutex mu_;
  std::shared_ptr<LoginChannel> channel_;  // guarded by mu_
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SIGN_IN_PAGE_SERVICE_H_
