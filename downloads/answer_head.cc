// SPDX-License-Identifier: MIT
#include "downloads/answer_head.h"

#include <charconv>

namespace downloads {
namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Whole-string match only: "12abc" and "-5" are rejected, and from_chars itself rejects a leading
// '+'.
bool ParseNumber(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && *out >= 0;
}

}  // namespace

// Heads are fed one line at a time. Each status line clears every field, so the head that follows
// an interim 1xx or a redirect starts from nothing.
void AnswerHead::AddLine(std::string_view line) {
  line = Trim(line);
  if (line.substr(0, 5) == "HTTP/") {
    *this = AnswerHead();
    size_t blank = line.find(' ');
    int64_t code = 0;
    // Reads the three characters after the first space, so "HTTP/1.1 206 Partial Content" gives
    // 206. If they do not parse, status stays 0.
    if (blank != std::string_view::npos && ParseNumber(line.substr(blank + 1, 3), &code))
      status = static_cast<int>(code);
    return;
  }
  // A blank line ends a head. It is complete only for a final status: 100 is not, a 302 with
  // Location is not because another head follows, and a 302 without Location is.
  if (line.empty()) {
    bool interim = status < 200;
    bool redirect = status >= 300 && status < 400 && !location.empty();
    complete = status != 0 && !interim && !redirect;
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = Trim(line.substr(0, colon));
  std::string value(Trim(line.substr(colon + 1)));
  if (EqualsNoCase(name, "Content-Length")) {
    // A missing or unparsable length is kept as -1.
    if (!ParseNumber(value, &content_length)) content_length = -1;
  } else if (EqualsNoCase(name, "Content-Range")) {
    content_range = value;
  } else if (EqualsNoCase(name, "ETag")) {
    etag = value;
  } else if (EqualsNoCase(name, "Last-Modified")) {
    last_modified = value;
  } else if (EqualsNoCase(name, "Accept-Ranges")) {
    accept_ranges = value;
  } else if (EqualsNoCase(name, "Location")) {
    location = value;
  }
}

bool AnswerHead::RangesSupported() const { return EqualsNoCase(accept_ranges, "bytes"); }

CopyIdentity AnswerHead::Copy() const {
  CopyIdentity copy;
  copy.length = content_length;
  copy.etag = etag;
  copy.last_modified = last_modified;
  return copy;
}

bool ParseContentRange(std::string_view text, int64_t* first, int64_t* last, int64_t* total) {
  if (text.substr(0, 6) != "bytes ") return false;
  text.remove_prefix(6);
  size_t dash = text.find('-'), slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return false;
  return ParseNumber(text.substr(0, dash), first) &&
         ParseNumber(text.substr(dash + 1, slash - dash - 1), last) &&
         ParseNumber(text.substr(slash + 1), total) && *first <= *last && *last < *total;
}

// Any status other than 416, 206 (with a range sent) or 200, or a 206 that does not parse or does
// not continue exactly at `next`, returns the verdict unchanged from construction.
AnswerVerdict CheckAnswer(const AnswerHead& head, bool range_sent, int64_t next,
                          const CopyIdentity& kept) {
  AnswerVerdict verdict;
  CopyIdentity copy = head.Copy();
  if (head.status == 416) {
    verdict.kind = AnswerVerdict::kCopyChanged;
  } else if (head.status == 206 && range_sent) {
    int64_t first = 0, last = 0, total = 0;
    if (!ParseContentRange(head.content_range, &first, &last, &total)) return verdict;
    // The total after the slash stands for the whole copy's length, since a 206's Content-Length
    // counts only the part. With kept length 1000 and next 400, "bytes 400-999/1000" gives kUse.
    copy.length = total;
    if (!copy.SameAs(kept))
      verdict.kind = AnswerVerdict::kCopyChanged;
    else if (first == next && last == total - 1)
      verdict.kind = AnswerVerdict::kUse;
  } else if (head.status == 200) {
    // Without a length the body's own end shows whether it was whole; the
    // validators still have to match.
    if (copy.length < 0) copy.length = kept.length;
    if (!copy.SameAs(kept)) {
      verdict.kind = AnswerVerdict::kCopyChanged;
    } else {
      verdict.kind = AnswerVerdict::kUse;
      // A 200 sends the body from byte 0, so the first `next` bytes, which are already kept, are
      // skipped.
      verdict.skip = next;
    }
  }
  return verdict;
}

}  // namespace downloads
