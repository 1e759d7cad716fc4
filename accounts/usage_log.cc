// SPDX-License-Identifier: MIT
#include "accounts/usage_log.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstdio>

#include "common/codecs.h"
#include "common/http_fetch.h"
#include "common/settings.h"
#include "platform/machine_identity.h"

namespace accounts {

// The path is fixed and is appended to the store's web address. The report therefore goes wherever
// common::StoreWebAddress() points.
std::string UsageLogAddress() {
  return common::StoreWebAddress() + "/webvellum/clientfunc/clientupdate/GetClientDataLog.aspx";
}

std::string UsageVersion(std::string_view version_text) {
  int parts[4] = {};
  const char* p = version_text.data();
  const char* end = p + version_text.size();
  for (int i = 0; i < 4; ++i) {
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    // Each of the first three numbers must be followed by a dot, and the fourth must end the text.
    // "10.2.1.1.5" therefore fails at i == 3, where next points at a dot.
    bool separator_ok = i < 3 ? (next < end && *next == '.') : next == end;
    if (ec != std::errc() || parts[i] < 0 || !separator_ok) return "10.020004";
    // The pointer steps past the dot after each of the first three numbers only.
    p = next + (i < 3 ? 1 : 0);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d.%02d%02d%02d", parts[0], parts[1], parts[2], parts[3]);
  return text;
}

// SHA-256 runs over a fixed prefix plus the system identifier. The first 16 digest bytes are kept,
// giving 32 lowercase hex digits. Because of the prefix, the result differs from a plain hash of
// the identifier.
std::string ComputerIdentifier() {
  auto id = platform::MachineIdentity();
  if (!id) return "undefined";
  std::string input = "vellum usage report\n" + *id;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A digest shorter than 16 bytes would leave the hex loop reading bytes that were never written,
  // so it returns "undefined" instead.
  if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1 ||
      size < 16)
    return "undefined";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // The high nibble comes first, so a byte 0xA7 gives "a7".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string UsageLogBody(std::string_view computer, std::string_view uid,
                         std::string_view version_text) {
  // Only the user ID is percent-encoded. The computer identifier is already hex or "undefined",
  // and the version has been normalised by UsageVersion.
  return "vellumid=" + std::string(computer) +
         "&username=" + common::UrlEncodeForm(uid) +
         "&editon=kes_chs&curVer=" + UsageVersion(version_text);
}

void SendClientDataLog(std::string_view uid, std::string_view version_text,
                       const std::function<bool()>& keep_going) {
  // The identifier is hashed again on every report.
  std::string body = UsageLogBody(ComputerIdentifier(), uid, version_text);
  common::HttpFetchOptions options;
  options.form_body = body;
  options.keep_going = keep_going;
  // The fetch's result is discarded. Only keep_going can end the wait early.
  common::HttpFetch(UsageLogAddress(), options);
}

}  // namespace accounts
