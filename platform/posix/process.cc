// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/posix/descriptor.h"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The result is clamped at zero, so poll never gets a negative, endless wait once the deadline has
// passed.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

Clock::time_point DeadlineAfter(int timeout_ms) {
  // A negative timeout means waiting forever, which is shown by the largest time point.
  return timeout_ms < 0 ? Clock::time_point::max()
                        : Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// For "PATH=/bin" this gives "PATH". An entry with no '=' is its own name.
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

// The pointers point into texts, so texts must outlive them and must not be changed meanwhile. The
// trailing null ends the list as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Spawns `argv`; the child's stdin, stdout and stderr come from / go to
// `in_fd`, `out_fd` and `err_fd` when those are not -1. Returns the child's
// id, or -1 with errno set.
// `control_read_fd` and `control_write_fd`, when not -1, become the child's
// descriptors 3 and 4.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int in_fd, int out_fd, int err_fd, int control_read_fd = -1,
            int control_write_fd = -1) {
  // The pointer arrays need mutable char data, so the arguments are copied.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec, so only the descriptors duplicated to 0 through 4 reach the
  // program, and the duplicates lose that flag.
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  if (control_read_fd >= 0) posix_spawn_file_actions_adddup2(&actions, control_read_fd, 3);
  if (control_write_fd >= 0) posix_spawn_file_actions_adddup2(&actions, control_write_fd, 4);

  // The child starts with default signal handling and nothing blocked,
  // whatever this process has set up for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  // Only these six signals are reset to their default handling, and the signal mask is emptied.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // A name without a slash is looked up through PATH with posix_spawnp. Anything with a slash is
  // used as given.
  bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, args[0].c_str(), &actions, &attributes,
                                 arg_pointers.data(), env_pointers.data())
                  : posix_spawn(&pid, args[0].c_str(), &actions, &attributes,
                                arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    // posix_spawn returns its error code instead of setting errno, so the code is copied into
    // errno for SetError.
    errno = rc;
    return -1;
  }
  return pid;
}

// Waits for `pid` on a thread of its own, so a child nobody waits for never
// stays behind as a zombie.
void ReapInBackground(pid_t pid) {
  // The thread is detached and holds only the pid, so it can outlive the Process and its caller.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void SetError(std::string* error, const std::vector<std::string>& argv) {
  // This reads errno, so it must be called before anything else can change it.
  if (error) *error = "cannot start " + argv[0] + ": " + strerror(errno);
}

}  // namespace

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv,
                                        const ProcessOptions& options, std::string* error) {
  // Spawn reads argv[0], so an empty list or an empty program name is refused first.
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return nullptr;
  }
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  // Closes every end that is still open. It is used on the failure paths, before a Process owns
  // any of them.
  auto close_all = [&] {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], to_child[0], to_child[1],
                   from_child[0], from_child[1]})
      if (fd >= 0) close(fd);
  };
  // The control pipes are moved above descriptor 4 first, so that a dup2
  // onto 3 or 4 never meets itself (which would keep close-on-exec set).
  auto above_four = [](int fds[2]) {
    for (int i = 0; i < 2; ++i) {
      // F_DUPFD_CLOEXEC takes the lowest free descriptor of at least 10 and sets close-on-exec.
      // For example, a pipe given 3 and 4 moves to 10 and 11.
      int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
      if (moved < 0) return false;
      close(fds[i]);
      fds[i] = moved;
    }
    return true;
  };
  // A pipe is made only when its option asks for it. Unused ends stay -1, so the child inherits
  // this process's own descriptors for those streams.
  if ((options.pipe_input && pipe2(in, O_CLOEXEC) != 0) ||
      (options.capture_output && pipe2(out, O_CLOEXEC) != 0) ||
      (options.capture_errors && pipe2(err, O_CLOEXEC) != 0) ||
      (options.control_pipes && (pipe2(to_child, O_CLOEXEC) != 0 || !above_four(to_child) ||
                                 pipe2(from_child, O_CLOEXEC) != 0 || !above_four(from_child)))) {
    SetError(error, argv);
    close_all();
    return nullptr;
  }
  // The child gets the read end of the input pipe and the write ends of the output, error and
  // control pipes.
  pid_t pid = Spawn(argv, options.environment, in[0], out[1], err[1], to_child[0], from_child[1]);
  if (pid < 0) {
    SetError(error, argv);
    close_all();
    return nullptr;
  }
  // Closes this process's copies of the child's ends, so a read here sees end of file once the
  // child closes its side.
  for (int fd : {in[0], out[1], err[1], to_child[0], from_child[1]})
    if (fd >= 0) close(fd);
  auto process = std::unique_ptr<Process>(
      new Process(pid, FileHandle(in[1]), FileHandle(out[0]), FileHandle(err[0])));
  // The parent keeps the write end that feeds the child's descriptor 3 and reads the child's
  // descriptor 4 through control_.
  process->control_write_ = FileHandle(to_child[1]);
  process->control_.file = FileHandle(from_child[0]);
  return process;
}

Process::Process(int id, FileHandle input, FileHandle output, FileHandle errors)
    : id_(id), input_(std::move(input)) {
  output_.file = std::move(output);
  errors_.file = std::move(errors);
}

Process::~Process() {
  // All descriptors are released first. A child not yet waited for is then handed to the
  // background reaper, and the destructor neither waits for it nor kills it.
  CloseInput();
  control_write_.Reset();
  control_.file.Reset();
  output_.file.Reset();
  errors_.file.Reset();
  if (!reaped_) ReapInBackground(id_);
}

// Polls with WNOHANG every 2 ms until the deadline. Once the child is reaped, later calls return
// nothing, since its pid may already belong to another process.
std::optional<ProcessExit> Process::Wait(int timeout_ms) {
  if (reaped_) return std::nullopt;
  auto deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    int status = 0;
    struct rusage used{};
    pid_t done = wait4(id_, &status, WNOHANG, &used);
    if (done == id_) {
      reaped_ = true;
      // These are the reaped child's user and system CPU times, converted to seconds.
      usage_.user_seconds = static_cast<double>(used.ru_utime.tv_sec) + used.ru_utime.tv_usec / 1e6;
      usage_.system_seconds =
          static_cast<double>(used.ru_stime.tv_sec) + used.ru_stime.tv_usec / 1e6;
      // A child killed by a signal reports the signal number with the flag set. Any other child
      // reports its exit status, 0 to 255.
      if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status)};
      return ProcessExit{false, WEXITSTATUS(status)};
    }
    // EINTR retries the wait. Any other error gives nothing at once.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Process::Signal(ProcessSignal signal) {
  // After reaping, the pid may belong to another process, so no signal is sent.
  if (reaped_) return false;
  int number = signal == ProcessSignal::kInterrupt   ? SIGINT
               : signal == ProcessSignal::kTerminate ? SIGTERM
                                                     : SIGKILL;
  return kill(id_, number) == 0;
}

void Process::CloseInput() { input_.Reset(); }

std::optional<int64_t> Process::PeakMemoryKb() const {
  if (reaped_) return std::nullopt;
  // The wait statistics' peak would include this process's memory.
  std::ifstream status("/proc/" + std::to_string(id_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number follows "VmHWM:" after padding spaces. For example, "VmHWM:    1234 kB" gives
    // 1234, because atoll skips the spaces and stops at " kB".
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return std::nullopt;
}

Process::Pipe& Process::PipeFor(ProcessStream stream) {
  return stream == ProcessStream::kOutput ? output_ : errors_;
}

bool Process::Fill(Pipe& pipe, int timeout_ms) {
  // An ended or closed pipe gives false at once, and ReadDelimited and ReadRest treat that as no
  // more data.
  if (!pipe.file.valid() || pipe.ended) return false;
  struct pollfd p {
    Descriptor(pipe.file), POLLIN, 0
  };
  // poll is not retried on EINTR. That case counts as no data, and the callers' loops try again
  // until their deadline.
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return false;
  char buffer[4096];
  ssize_t n = read(Descriptor(pipe.file), buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  // A read of zero bytes is end of file, and a read error also marks the pipe as ended.
  if (n <= 0) {
    pipe.ended = true;
    return false;
  }
  pipe.pending.append(buffer, static_cast<size_t>(n));
  return true;
}

std::optional<std::string> Process::ReadLine(ProcessStream stream, int timeout_ms) {
  return ReadDelimited(PipeFor(stream), '\n', timeout_ms);
}

std::optional<std::string> Process::ReadControl(char delimiter, int timeout_ms) {
  return ReadDelimited(control_, delimiter, timeout_ms);
}

bool Process::WriteControl(std::string_view bytes) {
  if (!control_write_.valid()) return false;
  while (!bytes.empty()) {
    ssize_t n = write(Descriptor(control_write_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> Process::ReadDelimited(Pipe& pipe, char delimiter, int timeout_ms) {
  auto deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    size_t end = pipe.pending.find(delimiter);
    if (end != std::string::npos) {
      std::string line = pipe.pending.substr(0, end);
      // The delimiter is removed and not returned. Bytes after it stay pending for the next call.
      pipe.pending.erase(0, end + 1);
      return line;
    }
    int wait = timeout_ms < 0 ? -1 : RemainingMs(deadline);
    // A Fill that gets no data before the deadline loops again. At end of file, bytes with no
    // delimiter stay in pending, and the call returns nothing.
    if (!Fill(pipe, wait) && (pipe.ended || !pipe.file.valid() || Clock::now() >= deadline))
      return std::nullopt;
  }
}

std::string Process::ReadRest(ProcessStream stream, int timeout_ms) {
  Pipe& pipe = PipeFor(stream);
  auto deadline = DeadlineAfter(timeout_ms);
  while (!pipe.ended && pipe.file.valid()) {
    int wait = timeout_ms < 0 ? -1 : RemainingMs(deadline);
    // Reads until end of file or the deadline, then returns everything pending, including bytes
    // with no line end.
    if (!Fill(pipe, wait) && Clock::now() >= deadline) break;
  }
  std::string rest = std::move(pipe.pending);
  // A moved-from string is left in an unspecified state, so it is cleared explicitly.
  pipe.pending.clear();
  return rest;
}

bool StartDetachedProcess(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  // With no pipes and no environment changes, the child inherits this process's standard
  // descriptors and environment.
  pid_t pid = Spawn(argv, {}, -1, -1, -1);
  if (pid < 0) {
    SetError(error, argv);
    return false;
  }
  ReapInBackground(pid);
  return true;
}

bool OpenAddressWithDesktop(std::string_view address) {
  auto starts_with = [&](std::string_view prefix) {
    // The address needs at least one character after the scheme.
    if (address.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if ((address[i] | 0x20) != prefix[i]) return false;
    return true;
  };
  if (!starts_with("http://") && !starts_with("https://")) return false;
  // A control character anywhere in the address refuses it.
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f) return false;
  // The address goes to xdg-open as a single argument, with no shell involved.
  return StartDetachedProcess({"xdg-open", std::string(address)});
}

}  // namespace platform
