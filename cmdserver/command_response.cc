// SPDX-License-Identifier: MIT
#include "cmdserver/command_response.h"

namespace cmdserver {

bool CommandResponse::SetFileBody(std::shared_ptr<const platform::RandomAccessFile> file,
                                  uint64_t offset, uint64_t length) {
  // Cleared first so every failure below leaves no body, also dropping an earlier file range.
  SetBody(std::string());
  if (!file || length == 0) return false;
  // Above 64 KiB nothing is read now; the range is kept for sending after the header.
  if (length > kInlineFileBytes) {
    file_ = {std::move(file), offset, length};
    return true;
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  // A short read fails the call.
  if (file->ReadAt(offset, bytes.size(), bytes.data()) != static_cast<int64_t>(length)) {
    return false;
  }
  SetBody(std::move(bytes));
  return true;
}

bool CommandResponse::SetFileBody(const std::string& path) {
  std::shared_ptr<const platform::RandomAccessFile> file = platform::RandomAccessFile::Open(path);
  if (!file) {
    SetBody(std::string());
    return false;
  }
  const uint64_t length = file->size();
  // An empty file gives length 0, which fails.
  return SetFileBody(std::move(file), 0, length);
}

}  // namespace cmdserver
