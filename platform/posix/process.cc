// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

Clock::time_point DeadlineAfter(int timeout_ms) {
  return timeout_ms < 0 ? Clock::time_point::max()
                        : Clock::now() + std::chrono::milliseconds(timeout_ms);
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment with `changes` applied.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& change : changes)
      replaced = replaced || NameOf(change) == NameOf(entry);
    if (!replaced) merged.push_back(std::move(entry));
  }
  merged.insert(merged.end(), changes.begin(), changes.end());
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Spawns `argv`; the child's stdout and stderr go to `out_fd` / `err_fd` when
// those are not -1. Returns the child's id, or -1 with errno set.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int out_fd, int err_fd) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

  // The child starts with default signal handling and nothing blocked,
  // whatever this process has set up for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, args[0].c_str(), &actions, &attributes,
                                 arg_pointers.data(), env_pointers.data())
                  : posix_spawn(&pid, args[0].c_str(), &actions, &attributes,
                                arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Waits for `pid` on a thread of its own, so a child nobody waits for never
// stays behind as a zombie.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void SetError(std::string* error, const std::vector<std::string>& argv) {
  if (error) *error = "cannot start " + argv[0] + ": " + strerror(errno);
}

}  // namespace

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv,
                                        const ProcessOptions& options, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return nullptr;
  }
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
  };
  if ((options.capture_output && pipe2(out, O_CLOEXEC) != 0) ||
      (options.capture_errors && pipe2(err, O_CLOEXEC) != 0)) {
    SetError(error, argv);
    close_all();
    return nullptr;
  }
  pid_t pid = Spawn(argv, options.environment, out[1], err[1]);
  if (pid < 0) {
    SetError(error, argv);
    close_all();
    return nullptr;
  }
  if (out[1] >= 0) close(out[1]);
  if (err[1] >= 0) close(err[1]);
  return std::unique_ptr<Process>(new Process(pid, out[0], err[0]));
}

Process::Process(int id, int output_fd, int errors_fd) : id_(id) {
  output_.fd = output_fd;
  errors_.fd = errors_fd;
}

Process::~Process() {
  if (output_.fd >= 0) close(output_.fd);
  if (errors_.fd >= 0) close(errors_.fd);
  if (!reaped_) ReapInBackground(id_);
}

std::optional<ProcessExit> Process::Wait(int timeout_ms) {
  if (reaped_) return std::nullopt;
  auto deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(id_, &status, WNOHANG);
    if (done == id_) {
      reaped_ = true;
      if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status)};
      return ProcessExit{false, WEXITSTATUS(status)};
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Process::Signal(ProcessSignal signal) {
  if (reaped_) return false;
  int number = signal == ProcessSignal::kInterrupt   ? SIGINT
               : signal == ProcessSignal::kTerminate ? SIGTERM
                                                     : SIGKILL;
  return kill(id_, number) == 0;
}

Process::Pipe& Process::PipeFor(ProcessStream stream) {
  return stream == ProcessStream::kOutput ? output_ : errors_;
}

bool Process::Fill(Pipe& pipe, int timeout_ms) {
  if (pipe.fd < 0 || pipe.ended) return false;
  struct pollfd p{pipe.fd, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return false;
  char buffer[4096];
  ssize_t n = read(pipe.fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    pipe.ended = true;
    return false;
  }
  pipe.pending.append(buffer, static_cast<size_t>(n));
  return true;
}

std::optional<std::string> Process::ReadLine(ProcessStream stream, int timeout_ms) {
  Pipe& pipe = PipeFor(stream);
  auto deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    size_t end = pipe.pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pipe.pending.substr(0, end);
      pipe.pending.erase(0, end + 1);
      return line;
    }
    int wait = timeout_ms < 0 ? -1 : RemainingMs(deadline);
    if (!Fill(pipe, wait) && (pipe.ended || pipe.fd < 0 || Clock::now() >= deadline))
      return std::nullopt;
  }
}

std::string Process::ReadRest(ProcessStream stream, int timeout_ms) {
  Pipe& pipe = PipeFor(stream);
  auto deadline = DeadlineAfter(timeout_ms);
  while (!pipe.ended && pipe.fd >= 0) {
    int wait = timeout_ms < 0 ? -1 : RemainingMs(deadline);
    if (!Fill(pipe, wait) && Clock::now() >= deadline) break;
  }
  std::string rest = std::move(pipe.pending);
  pipe.pending.clear();
  return rest;
}

bool StartDetachedProcess(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  pid_t pid = Spawn(argv, {}, -1, -1);
  if (pid < 0) {
    SetError(error, argv);
    return false;
  }
  ReapInBackground(pid);
  return true;
}

bool OpenAddressWithDesktop(std::string_view address) {
  auto starts_with = [&](std::string_view prefix) {
    if (address.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if ((address[i] | 0x20) != prefix[i]) return false;
    return true;
  };
  if (!starts_with("http://") && !starts_with("https://")) return false;
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f) return false;
  return StartDetachedProcess({"xdg-open", std::string(address)});
}

}  // namespace platform
