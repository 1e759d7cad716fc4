// SPDX-License-Identifier: MIT
#include "shelf/cover_batch.h"

#include <optional>
#include <string>
#include <unordered_set>

#include "bookfile/cover_image.h"
#include "common/codecs.h"
#include "common/json_text.h"
#include "platform/file_system.h"

namespace shelf {

std::string CoverBatch(std::string_view program_directory, std::string_view language,
                       std::string_view kind, const std::vector<std::string>& ids,
                       size_t byte_budget) {
  std::string covers;
  std::string separate;
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) continue;
    const std::string path = bookfile::CoverImagePath(program_directory, language, kind, id);
    if (path.empty()) continue;
    // A missing image is the common case: one failed open tells it.
    std::optional<std::string> bytes = platform::ReadWholeFile(path, byte_budget);
    if (!bytes) {
      if (platform::FileSize(path).value_or(0) > 0) {
        if (!separate.empty()) separate += ',';
        separate += common::JsonString(id);
      }
      continue;
    }
    // An empty image is what an import cut short leaves: it counts as missing.
    if (bytes->empty()) continue;
    byte_budget -= bytes->size();
    if (!covers.empty()) covers += ',';
    covers += common::JsonString(id);
    // Base64 in one line: the page puts it into a data: address.
    std::string base64 = common::EncodeBase64(*bytes);
    std::erase_if(base64, [](char c) { return c == '\r' || c == '\n'; });
    covers += ":\"";
    covers += base64;
    covers += '"';
  }
  return "{\"covers\":{" + covers + "},\"separate\":[" + separate + "]}";
}

}  // namespace shelf
