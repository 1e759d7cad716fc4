// SPDX-License-Identifier: MIT
#include "updater/update_download.h"

#include <limits>

#include "common/http_fetch.h"
#include "common/http_transfer.h"

namespace updater {
namespace {

// The body arrives in pieces of up to this many bytes: fewer wake-ups and
// calls per file than libcurl's default of 16 KiB.
constexpr size_t kReceiveBufferBytes = 512 * 1024;

}  // namespace

FetchedFile FetchToFile(const std::string& url, const std::string& path, uint64_t max_length,
                        DigestingFileWriter& writer) {
  FetchedFile fetched;
  std::optional<common::HttpUrl> parts = common::ParseHttpUrl(url);
  if (!parts) return fetched;
  auto file = platform::ReadWriteFile::Open(path,
                                            platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
  if (!file) return fetched;
  writer.Begin(std::move(file));
  uint64_t received = 0;
  common::HttpTransferRequest request;
  request.headers = common::HttpRequestHeaders(*parts, url, false);
  request.url = std::move(*parts);
  request.connect_timeout = common::kHttpServerTimeout;
  request.stall_timeout = common::kHttpServerTimeout;
  request.receive_buffer_bytes = kReceiveBufferBytes;
  // The listed length is enforced here, so that a longer answer is told apart
  // from a failed one; nothing past it is written or read on.
  request.max_body_size = static_cast<size_t>(std::numeric_limits<int64_t>::max());
  request.accept_head = [&](const common::HttpAnswerHead& head) {
    if (head.content_length && *head.content_length > max_length) fetched.too_long = true;
    return !fetched.too_long;
  };
  request.take_body = [&](std::string_view bytes) {
    if (received + bytes.size() > max_length) {
      fetched.too_long = true;
      return false;
    }
    received += bytes.size();
    return writer.Add(bytes);
  };
  common::HttpTransferResult result = common::RunHttpTransfer(request);
  std::optional<FileCheck> written = writer.Finish();
  fetched.answered = written && (fetched.too_long ||
                                 result.outcome == common::HttpTransferOutcome::kComplete);
  if (written) fetched.check = std::move(*written);
  return fetched;
}

}  // namespace updater
