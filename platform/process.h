// SPDX-License-Identifier: MIT
// Starting programs. A program is always started from an argument list, never
// from a command text handed to a shell, so no argument can turn into another
// command. Thread-safe.
#ifndef VELLUM_PLATFORM_PROCESS_H_
#define VELLUM_PLATFORM_PROCESS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessExit {
  bool signaled = false;  // ended by a signal; `code` is then the signal number
  int code = 0;
};

enum class ProcessSignal { kInterrupt, kTerminate, kKill };

enum class ProcessStream { kOutput, kErrors };

struct ProcessOptions {
  // Keep the child's standard output / error in pipes the caller reads.
  bool capture_output = false;
  bool capture_errors = false;
  // "NAME=value" entries that replace or add to the inherited environment.
  std::vector<std::string> environment;
};

// A started child process. Owned by one thread at a time.
class Process {
 public:
  // `argv[0]` is the program: a path, or a bare name looked up in PATH.
  // nullptr (with a reason in *error when given) when it cannot be started.
  static std::unique_ptr<Process> Start(const std::vector<std::string>& argv,
                                        const ProcessOptions& options = {},
                                        std::string* error = nullptr);
  // A child still running is left running; it is reaped once it ends.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int id() const { return id_; }

  // Waits at most `timeout_ms` (negative: without limit) for the child to end.
  std::optional<ProcessExit> Wait(int timeout_ms);
  bool Signal(ProcessSignal signal);

  // The next line of a captured stream without its line feed; std::nullopt at
  // the end of the stream or when no whole line came within `timeout_ms`.
  std::optional<std::string> ReadLine(ProcessStream stream, int timeout_ms);
  // Everything left in a captured stream until the child closes it or
  // `timeout_ms` passes.
  std::string ReadRest(ProcessStream stream, int timeout_ms);

 private:
  struct Pipe {
    int fd = -1;
    std::string pending;  // read but not yet returned
    bool ended = false;
  };
  Process(int id, int output_fd, int errors_fd);
  Pipe& PipeFor(ProcessStream stream);
  // Reads what is available within `timeout_ms`; false at the end or time-out.
  bool Fill(Pipe& pipe, int timeout_ms);

  int id_;
  bool reaped_ = false;
  Pipe output_;
  Pipe errors_;
};

// Starts a program that runs on its own; the caller never waits for it.
bool StartDetachedProcess(const std::vector<std::string>& argv, std::string* error = nullptr);

// Opens an "http://" or "https://" address with the desktop's handler. False
// for any other address, or when no handler could be started.
bool OpenAddressWithDesktop(std::string_view address);

// The arguments as one command line: an argument that is empty or holds a
// blank or a tab is put in double quotes, and one blank separates arguments.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace platform

#endif  // VELLUM_PLATFORM_PROCESS_H_
