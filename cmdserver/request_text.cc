// SPDX-License-Identifier: MIT
#include "cmdserver/request_text.h"

#include "cmdserver/text_case.h"

namespace cmdserver {
namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
// More digits than any length below the request cap can need.
constexpr size_t kMaxLengthDigits = 12;

// Only blanks and tabs are trimmed; an all-blank value becomes empty.
std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string_view HeaderBlock(std::string_view request) {
  size_t end = request.find(kBlankLine);
  return end == std::string_view::npos ? request : request.substr(0, end);
}

std::vector<std::string_view> HeaderValues(std::string_view header_block, std::string_view name) {
  std::vector<std::string_view> values;
  // Starting after the first CRLF skips the request line, so "GET /Host:x" is never read as a
  // header, and text without any CRLF yields no values.
  size_t line_start = header_block.find("\r\n");
  while (line_start != std::string_view::npos) {
    line_start += 2;
    size_t line_end = header_block.find("\r\n", line_start);
    std::string_view line = header_block.substr(
        line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                       : line_end - line_start);
    size_t colon = line.find(':');
    // The name is everything before the first colon, untrimmed: "Host : x" does not match "Host",
    // and "X: a:b" has the value "a:b".
    if (colon != std::string_view::npos && EqualsIgnoringCase(line.substr(0, colon), name)) {
      values.push_back(Trim(line.substr(colon + 1)));
    }
    // When the last line has no CRLF after it, line_end is npos and the loop ends after that line.
    line_start = line_end;
  }
  return values;
}

bool HeaderLinesWellFormed(std::string_view header_block) {
  auto is_token = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  size_t line_start = header_block.find("\r\n");
  while (line_start != std::string_view::npos) {
    line_start += 2;
    const size_t line_end = header_block.find("\r\n", line_start);
    const std::string_view line = header_block.substr(
        line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                       : line_end - line_start);
    line_start = line_end;
    // Also reached when a block ends in CRLF: "Host: a\r\n" leaves an empty last line.
    if (line.empty()) continue;  // the blank line that ends the block
    const size_t colon = line.find(':');
    // A colon at 0 means an empty name; a folded line starting with a blank fails the token check
    // below.
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (char c : line.substr(0, colon)) {
      if (!is_token(c)) return false;
    }
  }
  return true;
}

std::optional<size_t> DeclaredBodyLength(std::string_view header_block) {
  std::vector<std::string_view> values = HeaderValues(header_block, "Content-Length");
  if (values.empty()) return 0;
  std::string_view text = values.front();
  // Even two equal values count as repeated; more than kMaxLengthDigits digits are refused unread,
  // so a 16-digit length is invalid while a 12-digit one is read and later found too large.
  if (values.size() > 1 || text.empty() || text.size() > kMaxLengthDigits) return std::nullopt;
  size_t length = 0;
  for (char c : text) {
    // Signs and inner blanks fail here; outer blanks were already trimmed.
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  return length;
}

RequestState CheckRequestComplete(std::string_view received, size_t max_bytes) {
  size_t end = received.find(kBlankLine);
  if (end == std::string_view::npos) return RequestState::kIncomplete;
  std::optional<size_t> body = DeclaredBodyLength(received.substr(0, end));
  size_t head = end + kBlankLine.size();
  if (!body) return RequestState::kInvalid;
  // With max_bytes 1000 and a declared 5000, the request is too large before any body byte has
  // arrived.
  if (*body > max_bytes || head + *body > max_bytes) return RequestState::kTooLarge;
  // Bytes past the declared body still count as complete.
  return received.size() >= head + *body ? RequestState::kComplete : RequestState::kIncomplete;
}

std::string_view RequestBody(std::string_view request) {
  size_t end = request.find(kBlankLine);
  if (end == std::string_view::npos) return {};
  std::string_view head = request.substr(0, end);
  std::string_view body = request.substr(end + kBlankLine.size());
  std::optional<size_t> declared = DeclaredBodyLength(head);
  // DeclaredBodyLength also gives 0 without the header, so this check leaves the body uncut then;
  // an unreadable length leaves it uncut as well.
  if (declared && !HeaderValues(head, "Content-Length").empty()) {
    // substr clamps, so a body shorter than declared comes back as what has arrived.
    body = body.substr(0, *declared);
  }
  return body;
}

}  // namespace cmdserver
