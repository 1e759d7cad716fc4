// SPDX-License-Identifier: MIT
#include "downloads/answer_head.h"

#include <gtest/gtest.h>

#include <vector>

namespace downloads {
namespace {

// Builds a head the way libcurl hands it over: each line gets its CRLF, and a closing blank line
// ends the head, so `complete` can be set when the answer is final.
AnswerHead Head(const std::vector<std::string>& lines) {
  AnswerHead head;
  for (const std::string& line : lines) head.AddLine(line + "\r\n");
  head.AddLine("\r\n");
  return head;
}

// Headers of a followed redirect must not reach the final head. The header name "content-length"
// and the value " Bytes " show that matching ignores case and the spaces around a value.
TEST(AnswerHeadTest, KeepsOnlyTheFinalAnswer) {
  AnswerHead head;
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "ETag: \"old\"\r\n", "\r\n"})
    head.AddLine(line);
  EXPECT_FALSE(head.complete);  // a redirect that will be followed
  for (const char* line : {"HTTP/1.1 200 OK\r\n", "content-length: 42\r\n",
                           "Accept-Ranges:  Bytes \r\n", "\r\n"})
    head.AddLine(line);
  EXPECT_TRUE(head.complete);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.content_length, 42);
  EXPECT_TRUE(head.RangesSupported());
  // An empty ETag shows that the new status line cleared every field of the 302's head, not only
  // the status.
  EXPECT_EQ(head.etag, "");
}

// Only the full "bytes first-last/total" form passes. The rejected inputs cover an unknown total
// ("*"), the unsatisfied-range form, a last byte at the total, another unit, first after last and
// a suffix form.
TEST(AnswerHeadTest, ContentRange) {
  int64_t a, b, t;
  EXPECT_TRUE(ParseContentRange("bytes 10-99/100", &a, &b, &t));
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 99);
  EXPECT_EQ(t, 100);
  for (const char* bad : {"bytes 10-99/*", "bytes */100", "bytes 10-100/100", "items 1-2/3",
                          "bytes 20-10/100", "bytes -5/100"})
    EXPECT_FALSE(ParseContentRange(bad, &a, &b, &t)) << bad;
}

// Every case asks for the bytes from 400 of a 1000-byte copy. A 206 must cover exactly 400-999 of
// 1000 with the kept validators. A 200 whose length and validators match is used with skip 400,
// because its first 400 bytes are the ones already held.
TEST(AnswerHeadTest, OnlyTheRightBytesOfTheSameCopyAreUsed) {
  CopyIdentity kept;
  kept.length = 1000;
  kept.etag = "\"v1\"";
  kept.last_modified = "Sun, 13 Dec 2026 09:00:00 GMT";
  const std::string lm = "Last-Modified: " + kept.last_modified;
  struct Case {
    const char* what;
    std::vector<std::string> head;
    bool range_sent;
    AnswerVerdict::Kind kind;
    int64_t skip;
  } cases[] = {
      {"range answered", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000", "ETag: \"v1\"", lm},
       true, AnswerVerdict::kUse, 0},
      {"range from elsewhere", {"HTTP/1.1 206 Partial", "Content-Range: bytes 0-999/1000", "ETag: \"v1\"", lm},
       true, AnswerVerdict::kRefused, 0},
      {"range cut short", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-499/1000", "ETag: \"v1\"", lm},
       true, AnswerVerdict::kRefused, 0},
      {"no Content-Range", {"HTTP/1.1 206 Partial", "ETag: \"v1\"", lm}, true, AnswerVerdict::kRefused, 0},
      {"206 unasked", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000", "ETag: \"v1\"", lm},
       false, AnswerVerdict::kRefused, 0},
      {"new length", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-1099/1100", "ETag: \"v1\"", lm},
       true, AnswerVerdict::kCopyChanged, 0},
      {"new ETag", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000", "ETag: \"v2\"", lm},
       true, AnswerVerdict::kCopyChanged, 0},
      {"ETag gone", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000", lm},
       true, AnswerVerdict::kCopyChanged, 0},
      {"whole body for a range", {"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: \"v1\"", lm},
       true, AnswerVerdict::kUse, 400},
      {"whole body, new date", {"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: \"v1\"",
                                "Last-Modified: Mon, 14 Dec 2026 09:00:00 GMT"},
       false, AnswerVerdict::kCopyChanged, 0},
      {"whole body, other length", {"HTTP/1.1 200 OK", "Content-Length: 999", "ETag: \"v1\"", lm},
       false, AnswerVerdict::kCopyChanged, 0},
      {"shrunk", {"HTTP/1.1 416 Range Not Satisfiable"}, true, AnswerVerdict::kCopyChanged, 0},
      {"error page", {"HTTP/1.1 404 Not Found", "Content-Length: 1000", "ETag: \"v1\"", lm},
       true, AnswerVerdict::kRefused, 0},
      {"server error", {"HTTP/1.1 500 Oops"}, false, AnswerVerdict::kRefused, 0},
  };
  // Head adds the blank line, so every head is complete before CheckAnswer sees it. `skip` is
  // checked in every case, so a verdict other than kUse must leave it at 0.
  for (const Case& c : cases) {
    AnswerVerdict verdict = CheckAnswer(Head(c.head), c.range_sent, 400, kept);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(verdict.skip, c.skip) << c.what;
  }
}

}  // namespace
}  // namespace downloads
