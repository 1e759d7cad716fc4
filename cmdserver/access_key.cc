// SPDX-License-Identifier: MIT
#include "cmdserver/access_key.h"

#include <openssl/crypto.h>

#include <array>

#include "cmdserver/request_text.h"
#include "cmdserver/text_case.h"
#include "common/random_token.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace cmdserver {
namespace {

// 256 bits of secret, 128 bits of launch code.
constexpr size_t kSecretBytes = 32;
constexpr size_t kLaunchCodeBytes = 16;
// Codes nobody spent (a window that never loaded its page) are dropped oldest
// first past this many.
constexpr size_t kMaxLaunchCodes = 64;

constexpr std::array<std::string_view, 14> kPageFileExtensions = {
    "html", "htm", "css", "js", "mjs", "png", "gif", "jpg",
    "jpeg", "svg", "ico", "woff", "woff2", "wasm"};

}  // namespace

AccessKey::AccessKey() : secret_(common::RandomHexToken(kSecretBytes)) {}

bool AccessKey::Matches(std::string_view candidate) const {
  return candidate.size() == secret_.size() &&
         CRYPTO_memcmp(candidate.data(), secret_.data(), secret_.size()) == 0;
}

std::string AccessKey::NewLaunchCode(std::string channel) {
  std::string code = common::RandomHexToken(kLaunchCodeBytes);
  std::lock_guard<std::mutex> lock(mu_);
  // Random codes carry no order; any one left over is as stale as another.
  if (launch_codes_.size() >= kMaxLaunchCodes) launch_codes_.erase(launch_codes_.begin());
  launch_codes_.emplace(code, std::move(channel));
  return code;
}

std::optional<std::string> AccessKey::SpendLaunchCode(std::string_view code) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = launch_codes_.find(code);
  if (it == launch_codes_.end()) return std::nullopt;
  std::string channel = std::move(it->second);
  launch_codes_.erase(it);
  return channel;
}

bool AccessKey::WriteKeyFile(const std::string& path) const {
  return platform::WriteFileAtomically(path, secret_, /*private_mode=*/true);
}

std::string_view AccessRefusal(const CommandRequest& request, std::string_view header_block,
                               const AccessKey& key) {
  for (std::string_view value : HeaderValues(header_block, kAccessKeyHeader)) {
    if (key.Matches(value)) return {};
  }
  if (key.Matches(request.Get(kAccessKeyParameter))) return {};
  std::string command = request.Get("do");
  if (command == kChannelOpenCommand) return {};  // the code is checked there
  if (command.empty() && IsPublicPath(request.path())) return {};
  return "Request refused, without the access key";
}

bool IsPublicPath(std::string_view path) {
  if (path == "index.html" || path == "/index.html") return true;  // the start page
  if (path.starts_with("/2/")) return true;                        // default images
  std::string_view name;
  if (path.starts_with("/0/ui/")) {
    name = path.substr(6);
  } else if (path.starts_with("/ui/")) {
    name = path.substr(4);
  } else {
    return false;
  }
  // Only plain names: nothing that could climb out of ui/ or be read another way.
  if (name.empty() || name.find("..") != std::string_view::npos ||
      name.find_first_of("\\:%") != std::string_view::npos || name.starts_with('/') ||
      name.find("//") != std::string_view::npos) {
    return false;
  }
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return false;
  std::string extension = AsciiLower(name.substr(dot + 1));
  for (std::string_view allowed : kPageFileExtensions) {
    if (extension == allowed) return true;
  }
  return false;
}

}  // namespace cmdserver
