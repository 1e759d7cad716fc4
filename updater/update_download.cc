// SPDX-License-Identifier: MIT
#include "updater/update_download.h"

#include <limits>

#include "common/http_fetch.h"

namespace updater {
namespace {

// The body arrives in pieces of up to this many bytes: fewer wake-ups and
// calls per file than libcurl's default of 16 KiB.
constexpr size_t kReceiveBufferBytes = 512 * 1024;

}  // namespace

ReceivedFile ReceiveFile(const std::string& url, const std::string& path, uint64_t max_length,
                         common::HttpSession& session, DigestingFileWriter& writer) {
  ReceivedFile received;
  std::optional<common::HttpUrl> parts = common::ParseHttpUrl(url);
  if (!parts) return received;
  auto file = platform::ReadWriteFile::Open(path,
                                            platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
  if (!file) return received;
  writer.Begin(std::move(file));
  received.begun = true;
  uint64_t length = 0;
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
    if (head.content_length && *head.content_length > max_length) received.too_long = true;
    return !received.too_long;
  };
  request.take_body = [&](std::string_view bytes) {
    if (length + bytes.size() > max_length) {
      received.too_long = true;
      return false;
    }
    length += bytes.size();
    return writer.Add(bytes);
  };
  common::HttpTransferResult result = common::RunHttpTransfer(request, &session);
  writer.End();
  received.complete = result.outcome == common::HttpTransferOutcome::kComplete;
  return received;
}

FetchedFile AwaitFetchedFile(const ReceivedFile& received, DigestingFileWriter& writer) {
  FetchedFile fetched;
  if (!received.begun) return fetched;
  std::optional<FileCheck> written = writer.TakeChecks();
  fetched.too_long = received.too_long;
  fetched.answered = written && (received.too_long || received.complete);
  if (written) fetched.check = std::move(*written);
  return fetched;
}

}  // namespace updater
