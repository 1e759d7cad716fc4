// SPDX-License-Identifier: MIT
#include "updater/update_download.h"

#include <limits>

#include "common/http_fetch.h"
#include "common/http_transfer.h"
#include "platform/read_write_file.h"

namespace updater {

FetchedFile FetchToFile(const std::string& url, const std::string& path, uint64_t max_length) {
  FetchedFile fetched;
  std::optional<common::HttpUrl> parts = common::ParseHttpUrl(url);
  if (!parts) return fetched;
  auto file = platform::ReadWriteFile::Open(path,
                                            platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
  if (!file) return fetched;
  FileDigest digest;
  bool write_failed = false;
  common::HttpTransferRequest request;
  request.headers = common::HttpRequestHeaders(*parts, url, false);
  request.url = std::move(*parts);
  request.connect_timeout = common::kHttpServerTimeout;
  request.stall_timeout = common::kHttpServerTimeout;
  // The listed length is enforced here, so that a longer answer is told apart
  // from a failed one; nothing past it is written or read on.
  request.max_body_size = static_cast<size_t>(std::numeric_limits<int64_t>::max());
  request.accept_head = [&](const common::HttpAnswerHead& head) {
    if (head.content_length && *head.content_length > max_length) fetched.too_long = true;
    return !fetched.too_long;
  };
  request.take_body = [&](std::string_view bytes) {
    if (digest.length() + bytes.size() > max_length) {
      fetched.too_long = true;
      return false;
    }
    if (!file->WriteAt(digest.length(), bytes)) {
      write_failed = true;
      return false;
    }
    digest.Add(bytes);
    return true;
  };
  common::HttpTransferResult result = common::RunHttpTransfer(request);
  fetched.answered = !write_failed && (fetched.too_long ||
                                       result.outcome == common::HttpTransferOutcome::kComplete);
  fetched.check = {digest.length(), digest.crc32(), digest.FinishSha256()};
  return fetched;
}

}  // namespace updater
