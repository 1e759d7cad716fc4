// SPDX-License-Identifier: MIT
// Starting programs. A program is always started from an argument list, never
// from a command text handed to a shell, so no argument can turn into another
// command. Thread-safe.
#ifndef VELLUM_PLATFORM_PROCESS_H_
#define VELLUM_PLATFORM_PROCESS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_handle.h"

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
  // Give the child's standard input a pipe that stays open until CloseInput
  // (or the object's end), so a child can watch it to learn that its starter
  // is gone.
  bool pipe_input = false;
  // Give the child a control channel: a pipe it reads on its descriptor 3
  // and one it writes on its descriptor 4 (what a browser's DevTools pipe
  // expects), used with WriteControl and ReadControl.
  bool control_pipes = false;
  // "NAME=value" entries that replace or add to the inherited environment.
  std::vector<std::string> environment;
};

// What a child used, known once Wait has seen it end.
struct ProcessUsage {
  double user_seconds = 0;
  double system_seconds = 0;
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

  // The control channel (ProcessOptions::control_pipes): writes all of
  // `bytes`, false when the child no longer reads; reads the next message
  // ended by `delimiter` (without it), std::nullopt at the end of the stream
  // or when none came within `timeout_ms`.
  bool WriteControl(std::string_view bytes);
  std::optional<std::string> ReadControl(char delimiter, int timeout_ms);

  // Ends the piped standard input: the child reads end of file.
  void CloseInput();
  // The child's CPU time; zero until Wait has seen it end.
  const ProcessUsage& usage() const { return usage_; }
  // The largest resident memory of the running child's program so far (its
  // own, not counting this process's, which it shared until it started its
  // program); std::nullopt once it has ended or when the system cannot tell.
  std::optional<int64_t> PeakMemoryKb() const;

 private:
  struct Pipe {
    FileHandle file;
    std::string pending;  // read but not yet returned
    bool ended = false;
  };
  Process(int id, FileHandle input, FileHandle output, FileHandle errors);
  Pipe& PipeFor(ProcessStream stream);
  std::optional<std::string> ReadDelimited(Pipe& pipe, char delimiter, int timeout_ms);
  // Reads what is available within `timeout_ms`; false at the end or time-out.
  bool Fill(Pipe& pipe, int timeout_ms);

  int id_;
  FileHandle input_;
  bool reaped_ = false;
  ProcessUsage usage_;
  Pipe output_;
  Pipe errors_;
  FileHandle control_write_;
  Pipe control_;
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
