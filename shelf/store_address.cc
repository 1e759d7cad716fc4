// SPDX-License-Identifier: MIT
#include "shelf/store_address.h"

#include "common/http_url.h"
#include "shelf/command_line.h"

namespace shelf {
namespace {

constexpr std::string_view kSignInPrefix = "vellums://dologon/";
constexpr std::string_view kScheme = "vellums://";

std::string StripQuotes(std::string text) {
  while (!text.empty() && text.front() == '"') text.erase(0, 1);
  while (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

}  // namespace

StoreAddressRequest ParseStoreAddressLine(std::string_view line) {
  StoreAddressRequest request;
  // The sign-in prefix is looked for first because it also holds kScheme; once found, all the rest
  // of the line becomes the address, spaces and later addresses included, and neither uid nor the
  // download list is filled.
  size_t sign_in = line.find(kSignInPrefix);
  if (sign_in != std::string_view::npos) {
    request.sign_in_address = "http://" + std::string(line.substr(sign_in + kSignInPrefix.size()));
    return request;
  }
  // Only the first "uid=" counts, and only when an '&' follows it somewhere later: "x?uid=bob" at
  // the line's end leaves uid empty.
  size_t uid = line.find("uid=");
  if (uid != std::string_view::npos) {
    size_t end = line.find('&', uid + 4);
    if (end != std::string_view::npos)
      request.uid = std::string(line.substr(uid + 4, end - uid - 4));
  }
  size_t start = 0;
  // The loop takes one piece per separator, so "a,b" gives "a", then "b" at npos; a trailing
  // separator gives a last empty piece, which holds no scheme and is dropped.
  while (start <= line.size()) {
    size_t cut = line.find_first_of(" ,\t\n", start);
    std::string_view piece = line.substr(start, cut == std::string_view::npos ? cut : cut - start);
    if (piece.find(kScheme) != std::string_view::npos)
      request.download_addresses.push_back(
          ReplaceAll(StripQuotes(TrimWhiteSpace(piece)), "vellums:", "http:"));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  return request;
}

bool IsOnHostOf(std::string_view address, std::string_view configured) {
  auto target = common::ParseHttpUrl(address);
  auto store = common::ParseHttpUrl(configured);
  return target && store && LowerAscii(target->host) == LowerAscii(store->host);
}

}  // namespace shelf
