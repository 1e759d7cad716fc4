// SPDX-License-Identifier: MIT
#include "cmdserver/server_log.h"

#include "cmdserver/time_text.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace cmdserver {
namespace {

std::string Stamp() {
  return FormatTimeStamp(platform::LocalCalendarTime(platform::UnixNow()));
}

}  // namespace

// Holds the lock so that no line lands between the count reset and the removal.
void ServerLog::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  lines_ = 0;
  if (!path_.empty()) platform::RemoveFile(path_);
}

bool ServerLog::Write(std::string_view message, std::string_view function, int code) {
  // Returns before stamping or locking, so an empty message never uses up a line.
  if (message.empty()) return false;
  std::string line = Stamp();
  line.append(" - ").append(message).append(".\t[").append(function).append("]\t[");
  line.append(std::to_string(code)).append("]\n");
  return Append(line);
}

bool ServerLog::Write(std::string_view message, int code) {
  if (message.empty()) return false;
  std::string line = Stamp();
  line.append(" - ").append(message).append(".\t[").append(std::to_string(code)).append("]\n");
  return Append(line);
}

bool ServerLog::Append(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (path_.empty() || lines_ >= kMaxLines) return false;
  // The count rises before the write, so a failed write still uses a slot. With kMaxLines at
  // 10000, 9999 messages go out, the 10000th slot holds this notice, and every later call returns
  // false.
  if (++lines_ == kMaxLines) {
    return platform::AppendToFile(path_, Stamp() + " - Log full, later entries dropped.\t[" +
                                             std::to_string(kMaxLines) + "]\n");
  }
  return platform::AppendToFile(path_, line);
}

}  // namespace cmdserver
