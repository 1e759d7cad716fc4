// SPDX-License-Identifier: MIT
// A program started as a child of this process, with pipes to its standard
// input and output. Tools and tests use it to run helper programs and to
// kill them at awkward moments.
//
// One owner thread. Destroying the object kills the child (hard) if it still
// runs and collects it, so no child outlives its owner's scope.
#ifndef VELLUM_PLATFORM_CHILD_PROCESS_H_
#define VELLUM_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  // Runs `program` (a path) with `args` (not including the program name).
  // The child's standard input and output are pipes to this object; its
  // standard error is this process's. nullptr when it cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child wrote (without its line end), waiting at most
  // `timeout`. std::nullopt on time-out or when its output has ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Ends the child's standard input (it reads end of file).
  void CloseInput();
  // Asks the child to end (it may clean up first).
  void Terminate();
  // Ends the child at once, without letting it run another instruction.
  void Kill();
  // Waits at most `timeout` for the child to end. Its exit code, or 128 plus
  // the signal number when a signal ended it; std::nullopt when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  ChildProcess(int pid, int input_fd, int output_fd)
      : pid_(pid), input_fd_(input_fd), output_fd_(output_fd) {}
  int pid_;
  int input_fd_;
  int output_fd_;
  std::optional<int> exit_code_;
  std::string pending_;  // output read past the last line handed out
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_CHILD_PROCESS_H_
