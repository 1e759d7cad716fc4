// SPDX-License-Identifier: MIT
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// Passed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace platform {

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args) {
  int to_child[2], from_child[2];
  // O_CLOEXEC keeps these pipe ends out of any other spawned program. The dup2 copies made for the
  // child at descriptors 0 and 1 do not carry the flag.
  if (pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads its stdin from to_child and writes its stdout into from_child. Its stderr
  // stays this process's.
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, so `program` must be a path. It returns an error number
  // instead of setting errno.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends in every outcome. Without closing from_child[1], a read
  // would never see end-of-stream after the child exits.
  close(to_child[0]);
  close(from_child[1]);
  if (rc != 0) {
    close(to_child[1]);
    close(from_child[0]);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, to_child[1], from_child[0]));
}

// A child that was never reaped is killed and waited for, so it is not left as a zombie.
ChildProcess::~ChildProcess() {
  if (!exit_code_) {
    Kill();
    Wait(std::chrono::hours(1));
  }
  if (input_fd_ >= 0) close(input_fd_);
  close(output_fd_);
}

// Whole lines are served from pending_ first; the timeout covers the entire call. A partial line
// stays in pending_ on timeout, end-of-stream or error.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is truncated to milliseconds, so less than 1 ms left counts as expired.
    if (left.count() <= 0) return std::nullopt;
    struct pollfd p{output_fd_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = read(output_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the child closed its stdout.
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void ChildProcess::CloseInput() {
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
}

// Signals only an unreaped child, because after reaping its pid may belong to another process.
void ChildProcess::Terminate() {
  if (!exit_code_) kill(pid_, SIGTERM);
}

void ChildProcess::Kill() {
  if (!exit_code_) kill(pid_, SIGKILL);
}

// Polls with WNOHANG every 5 ms until the deadline; the first result is cached in exit_code_. A
// death by signal maps to 128 + signal, so SIGKILL (9) gives 137.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    // A failure other than EINTR is recorded as -1, so later calls return at once. A result of 0
    // means the child is still running.
    if (r < 0 && errno != EINTR) {
      exit_code_ = -1;
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
