// SPDX-License-Identifier: MIT
#include "common/http_fetch.h"

#include <algorithm>
#include <cctype>

#include "common/http_transfer.h"

namespace common {
namespace {

// How long a body that announced its length may stay silent before the
// fetch settles for what arrived.
constexpr std::chrono::milliseconds kShortBodyPatience{5000};

// Each byte goes through unsigned char, because std::tolower on a negative char is undefined. Both
// the wanted content type and each answer's header pass through here, so the comparison ignores
// case on both sides.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

// Every branch ends with the same Accept-Language line, so it is appended once at the return. A
// POST uses the caller's whole address as Referer, while a GET rebuilds only the scheme, host and
// port from the parsed parts.
std::string HttpRequestHeaders(const HttpUrl& url, std::string_view whole_url, bool post) {
  std::string block;
  if (post) {
    block = "Referer: " + std::string(whole_url) +
            "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  } else {
    block = "Accept:*/*\r\nReferer: ";
    block += url.https ? "https://" : "http://";
    block += url.host;
    // DefaultPort decides this. Per the tests, http on 80 and any port 0 are left out, while https
    // on 80 is kept.
    if (!url.DefaultPort()) block.append(":").append(std::to_string(url.port));
    block += "\r\n";
  }
  return block + "Accept-Language: zh-cn\r\n";
}

HttpAnswer HttpFetch(std::string_view url, const HttpFetchOptions& options) {
  std::optional<HttpUrl> parts = ParseHttpUrl(url);
  // An address ParseHttpUrl rejects ends here with status 0 and an empty body, before any
  // connection is tried.
  if (!parts) return {};
  HttpTransferRequest request;
  // The headers are built from *parts before it is moved into request.url; reversing the two lines
  // would read a moved-from value.
  request.headers = HttpRequestHeaders(*parts, url, options.form_body.has_value());
  request.url = std::move(*parts);
  request.form_body = options.form_body;
  // Connecting and a silent peer share the 30 s limit. short_body_patience adds the separate 5 s
  // cut-off for a body that stops before its announced length.
  request.connect_timeout = kHttpServerTimeout;
  request.stall_timeout = kHttpServerTimeout;
  request.short_body_patience = kShortBodyPatience;
  request.max_body_size = options.max_body_size;
  request.keep_going = options.keep_going;
  if (options.content_type) {
    // The wanted text is lowered once and captured by copy. Each answer head is lowered when it is
    // checked, so "text/xml" matches "Text/XML; charset=utf-8". A head without Content-Type
    // passes.
    std::string wanted = Lower(*options.content_type);
    request.accept_head = [wanted](const HttpAnswerHead& head) {
      return !head.content_type || Lower(*head.content_type).find(wanted) != std::string::npos;
    };
  }
  HttpTransferResult result = RunHttpTransfer(request);
  // Only kFailed is discarded. Every other outcome, such as a body cut short of its announced
  // length, returns the status and whatever bytes arrived.
  if (result.outcome == HttpTransferOutcome::kFailed) return {};
  return {result.status, std::move(result.body)};
}

std::string HttpFetchText(std::string_view url, std::optional<std::string_view> form_body) {
  // Only form_body is set, so there is no content-type filter and no keep_going, the default size
  // cap applies, and the status is dropped.
  return HttpFetch(url, {.form_body = form_body}).body;
}

std::string HttpGetWithTimeout(std::string_view url, std::chrono::milliseconds timeout,
                               const std::function<bool()>& keep_going) {
  std::optional<HttpUrl> parts = ParseHttpUrl(url);
  if (!parts) return {};
  HttpTransferRequest request;
  request.headers = HttpRequestHeaders(*parts, url, false);
  request.url = std::move(*parts);
  request.connect_timeout = timeout;
  request.stall_timeout = timeout;
  request.max_body_size = kHttpMaxBodySize;
  // A head whose Content-Length is missing or zero is refused, so such answers give "".
  request.accept_head = [](const HttpAnswerHead& head) {
    return head.content_length.value_or(0) > 0;
  };
  request.keep_going = keep_going;
  HttpTransferResult result = RunHttpTransfer(request);
  // Anything short of kComplete yields "", including a body shorter than its announced length and
  // a stop requested by keep_going.
  if (result.outcome != HttpTransferOutcome::kComplete) return {};
  return std::move(result.body);
}

}  // namespace common
