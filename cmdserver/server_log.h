// SPDX-License-Identifier: MIT
// The command server's failure log: a plain-text file with one line per
// failure, "<local time> - <message>.\t[<function>]\t[<code>]". The code is a
// system error number, a time-out in milliseconds or 0, as each message says.
//
// Each write opens the file for appending, writes one line and closes it, so
// the file can be read or removed at any time. Since clients can provoke
// entries (refused or oversized requests), one run writes at most kMaxLines
// lines; the last says that the rest were dropped. Thread-safe.
#ifndef VELLUM_CMDSERVER_SERVER_LOG_H_
#define VELLUM_CMDSERVER_SERVER_LOG_H_

#include <mutex>
#include <string>
#include <string_view>

namespace cmdserver {

class ServerLog {
 public:
  static constexpr int kMaxLines = 10000;

  explicit ServerLog(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Deletes the file, so that it holds the entries of the current run only,
  // and starts counting lines afresh.
  void Clear();

  // "%s - %s.\t[%s]\t[%d]\n" (time stamp, message, function, code). True when
  // the line was written; an empty path or message writes nothing.
  bool Write(std::string_view message, std::string_view function, int code);
  // The same without a function: "%s - %s.\t[%d]\n".
  bool Write(std::string_view message, int code);

 private:
  bool Append(const std::string& line);

  const std::string path_;
  std::mutex mu_;  // serialises whole lines across threads
  int lines_ = 0;  // guarded by mu_
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_SERVER_LOG_H_
