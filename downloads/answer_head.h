// SPDX-License-Identifier: MIT
// The head of a server's answer to a container request, and the checks that
// keep anything but the right bytes of the right copy out of a partial file.
// Pure functions.
#ifndef VELLUM_DOWNLOADS_ANSWER_HEAD_H_
#define VELLUM_DOWNLOADS_ANSWER_HEAD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "downloads/copy_identity.h"

namespace downloads {

struct AnswerHead {
  int status = 0;
  int64_t content_length = -1;  // -1 when absent or unreadable
  std::string content_range;
  std::string etag;
  std::string last_modified;
  std::string accept_ranges;
  std::string location;

  // Takes one raw header line (with or without its line end). A status line
  // starts a new head, so after redirects and interim answers only the last
  // answer's head remains.
  void AddLine(std::string_view line);
  // True once a blank line ends a head that is the final answer (not an
  // interim answer, not a redirect that will be followed).
  bool complete = false;

  // "Accept-Ranges" says "bytes" (without regard to case).
  bool RangesSupported() const;
  // The copy this answer describes, for a whole-file answer.
  CopyIdentity Copy() const;
};

// "bytes first-last/total". False for anything else.
bool ParseContentRange(std::string_view text, int64_t* first, int64_t* last, int64_t* total);

// What to do with an answer to a request for the bytes from `next` on of the
// copy `kept` (a range request when `range_sent`).
struct AnswerVerdict {
  enum Kind {
    kUse,          // write the body, after dropping its first `skip` bytes
    kCopyChanged,  // the server holds another copy now: start over
    kRefused,      // not the bytes asked for (error page, wrong range): try later
  } kind = kRefused;
  int64_t skip = 0;
};

// A range request must get 206 with "bytes next-(length-1)/length"; 200
// carries the whole container, whose first `next` bytes are dropped (the
// stream starts over from zero); 416 means the container has shrunk. The
// length and validators must match `kept` in every case.
AnswerVerdict CheckAnswer(const AnswerHead& head, bool range_sent, int64_t next,
                          const CopyIdentity& kept);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_ANSWER_HEAD_H_
