// SPDX-License-Identifier: MIT
#include "downloads/progress_record.h"

namespace downloads {
namespace {

// The tag after the 12-byte head marks the second format. A longer file without it is rejected
// rather than read as the first format.
constexpr std::string_view kTag = "VDLP";
constexpr uint32_t kVersion = 1;
// Encoding truncates each validator to this many bytes and decoding rejects any longer length, so
// everything written can be read back.
constexpr uint32_t kMaxValidator = 1024;

// The value is written least significant byte first; 1000 (0x3e8) becomes e8 03 00 00.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The caller must already know that four bytes exist at `at`; the shifts rebuild the value PutU32
// wrote.
uint32_t GetU32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A length-prefixed text at `*at`; false when it runs past the end.
bool GetText(std::string_view bytes, size_t* at, std::string* out) {
  // Checking by subtraction avoids computing `*at + 4` past the end. It relies on `*at` never
  // exceeding the size, which every caller's earlier checks ensure.
  if (bytes.size() - *at < 4) return false;
  uint32_t n = GetU32(bytes, *at);
  *at += 4;
  if (n > kMaxValidator || bytes.size() - *at < n) return false;
  out->assign(bytes.substr(*at, n));
  *at += n;
  return true;
}

}  // namespace

// Negative values are stored as their two's-complement bits, so a `next` of -1 becomes ff ff ff ff
// and decodes back to -1.
std::string EncodeProgressHead(int32_t total, int32_t next, int32_t end) {
  std::string out;
  PutU32(&out, static_cast<uint32_t>(total));
  PutU32(&out, static_cast<uint32_t>(next));
  PutU32(&out, static_cast<uint32_t>(end));
  return out;
}

std::string EncodeProgressRecord(const ProgressRecord& record) {
  // The head comes first and has a fixed size, so rewriting the first 12 bytes after each block
  // leaves the tag and validators valid.
  std::string out = EncodeProgressHead(record.total, record.next, record.end);
  out += kTag;
  PutU32(&out, kVersion);
  // The ETag is written first and the Last-Modified text second; each length is that of the
  // possibly truncated text.
  for (const std::string* text : {&record.copy.etag, &record.copy.last_modified}) {
    std::string_view v = std::string_view(*text).substr(0, kMaxValidator);
    PutU32(&out, static_cast<uint32_t>(v.size()));
    out += v;
  }
  return out;
}

std::optional<ProgressRecord> DecodeProgressRecord(std::string_view bytes) {
  if (bytes.size() < kProgressHeadSize) return std::nullopt;
  ProgressRecord record;
  record.total = static_cast<int32_t>(GetU32(bytes, 0));
  record.next = static_cast<int32_t>(GetU32(bytes, 4));
  record.end = static_cast<int32_t>(GetU32(bytes, 8));
  // Both formats take the copy's length from `total`.
  record.copy.length = record.total;
  // A file of exactly 12 bytes is the first format.
  if (bytes.size() == kProgressHeadSize) {
    record.copy.known = false;  // the first format
    return record;
  }
  size_t at = kProgressHeadSize;
  if (bytes.size() - at < 8 || bytes.substr(at, 4) != kTag || GetU32(bytes, at + 4) != kVersion)
    return std::nullopt;
  at += 8;
  // Bytes after the Last-Modified text are not looked at.
  if (!GetText(bytes, &at, &record.copy.etag) || !GetText(bytes, &at, &record.copy.last_modified))
    return std::nullopt;
  return record;
}

}  // namespace downloads
