// SPDX-License-Identifier: MIT
// The progress file kept beside a partial download ("<book id>.cfg"): how
// far the download has got and which copy of the container on the server it
// is a copy of. Layout in progress_file_format.md. Pure functions.
#ifndef VELLUM_DOWNLOADS_PROGRESS_RECORD_H_
#define VELLUM_DOWNLOADS_PROGRESS_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/copy_identity.h"

namespace downloads {

struct ProgressRecord {
  int32_t total = 0;  // the container's length
  int32_t next = -1;  // first byte not yet fetched
  int32_t end = -1;   // end of the range to fetch (the length)
  // The server's copy the fetched bytes came from. A record of the first
  // format carries no validators: its copy counts as unknown.
  CopyIdentity copy;
};

// The 12-byte head (total, next, end), rewritten in place after each block.
inline constexpr size_t kProgressHeadSize = 12;
std::string EncodeProgressHead(int32_t total, int32_t next, int32_t end);

// The whole file: head, then the copy's validators.
std::string EncodeProgressRecord(const ProgressRecord& record);

// Reads either format. std::nullopt for anything else: too short, an unknown
// tag or version, lengths that run past the end.
std::optional<ProgressRecord> DecodeProgressRecord(std::string_view bytes);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_PROGRESS_RECORD_H_
