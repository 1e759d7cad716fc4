// SPDX-License-Identifier: MIT
// The per-run access secret of a command server. Checking the Host, Origin and
// Sec-Fetch-Site headers (request_guard.h) keeps other web sites out, but not
// another local process, nor a link opened from another program; so every
// request must also carry this secret, as the header "X-Vellum-Key" or the
// parameter "vkey" (for addresses a page builds, such as image sources). A
// cookie would not do: a link opened from elsewhere carries cookies.
//
// A page learns the secret by exchanging a one-time launch code from its
// address ("do=channelOpen&launch=CODE", see ui/channel/PROTOCOL.md): a
// process list shows the code, which is spent on first use, never the
// secret. The program writes the secret to a key file of mode 0600 in the
// user's runtime folder, so the user's own scripts can use it too.
//
// Without the secret a request gets only the files a page needs to load
// (IsPublicPath) and the launch-code exchange. The secret is never logged.
//
// Thread-safe.
#ifndef VELLUM_CMDSERVER_ACCESS_KEY_H_
#define VELLUM_CMDSERVER_ACCESS_KEY_H_

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cmdserver/command_request.h"
#include "platform/roots.h"

namespace cmdserver {

inline constexpr std::string_view kAccessKeyHeader = "X-Vellum-Key";
inline constexpr std::string_view kAccessKeyParameter = "vkey";
// The command that exchanges a launch code (or a known secret) for a page's
// channel; the only command a request without the secret may make.
inline constexpr std::string_view kChannelOpenCommand = "channelOpen";

class AccessKey {
 public:
  // A fresh random secret.
  AccessKey();
  AccessKey(const AccessKey&) = delete;
  AccessKey& operator=(const AccessKey&) = delete;

  const std::string& secret() const { return secret_; }
  // Compares in constant time.
  bool Matches(std::string_view candidate) const;

  // A new one-time code that opens the page channel `channel`.
  std::string NewLaunchCode(std::string channel);
  // The channel `code` was made for, and the code is spent; std::nullopt
  // when it is unknown or spent already.
  std::optional<std::string> SpendLaunchCode(std::string_view code);

  // Writes the secret to `path` with mode 0600, replacing an earlier file.
  bool WriteKeyFile(const std::string& path) const;

 private:
  const std::string secret_;
  std::mutex mu_;
  std::map<std::string, std::string, std::less<>> launch_codes_;  // guarded by mu_
};

// Why `request` (with this header block) is refused for want of the secret,
// or "" when it may be served. A fixed text fit for the server log.
std::string_view AccessRefusal(const CommandRequest& request, std::string_view header_block,
                               const AccessKey& key);

// Whether a request without a command for `path` asks for one of the page
// files anyone may load: the start page, a page's html, css, script, image
// or font below "/0/ui/" (or "/ui/"), and the default images below "/2/".
bool IsPublicPath(std::string_view path);

// Where a program keeps its key file: "<name>.key" in the user's runtime
// folder (VelShelf.key for the shelf). Inline, so that a program that only
// talks to another's server (the updater) needs nothing else of this library.
inline std::string AccessKeyFilePath(std::string_view program_name) {
  return platform::UserRuntimeDirectory() + platform::kPathSeparator + std::string(program_name) +
         ".key";
}

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_ACCESS_KEY_H_
