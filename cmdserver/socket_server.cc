// SPDX-License-Identifier: MIT
#include "cmdserver/socket_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/system_calls.h"

namespace cmdserver {
namespace {

using Clock = std::chrono::steady_clock;

std::string FormatAddress(uint32_t ip) {
  char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu,
           (ip >> 8) & 0xFFu, ip & 0xFFu);
  return text;
}

// Connections a single wake of the accept thread takes at most, so that a
// flood cannot keep it from seeing the shutdown event.
constexpr int kAcceptBurst = 128;
// Pause after a failed accept (out of descriptors, say) before trying again.
constexpr int kAcceptRetryMs = 100;

// "<call>(...) failure<detail>", naming the system call the platform made.
std::string CallFailure(const char* call, const char* detail = "") {
  return std::string(call) + "(...) failure" + detail;
}

}  // namespace

SocketServer::SocketServer(std::string log_path, ServerLimits limits)
    : log_(std::move(log_path)), limits_(limits) {}

SocketServer::~SocketServer() { Shutdown(); }

bool SocketServer::Run(uint16_t port, uint32_t idle_timeout_ms) {
  log_.Clear();
  if (running_) {
    log_.Write(CallFailure(platform::SystemCalls().start_thread, ", for Launch Thread"), "Run",
               EALREADY);
    return false;
  }
  port_ = port;
  idle_timeout_ms_ = idle_timeout_ms;
  launch_failed_ = false;
  listen_failed_ = false;
  {
    std::lock_guard<std::mutex> lock(ready_mu_);
    ready_ = false;
    service_threads_ended_ = 0;
  }
  int error = 0;
  shutdown_ = std::make_unique<platform::Event>(&error);
  if (!shutdown_->valid()) {
    log_.Write(CallFailure(platform::SystemCalls().create_event, " for ShutdownEvent"), "Run",
               error);
    shutdown_.reset();
    return false;
  }

  {
    std::lock_guard<std::mutex> lock(reaper_mu_);
    stopping_ = false;
  }
  if (int err = accept_thread_.Start([this, port] { AcceptThread(port); }, 0)) {
    log_.Write(CallFailure(platform::SystemCalls().start_thread, ", for Launch Thread"), "Run",
               err);
    shutdown_.reset();
    return false;
  }
  if (!WaitReady()) {
    log_.Write("Unable to get response from Accept Thread withing specified Timeout ->", "Run",
               kReadyTimeoutMs);
    StopThreads();
    return false;
  }
  if (launch_failed_) {
    StopThreads();
    return false;
  }

  if (int err = helper_thread_.Start([this] { HelperThread(); }, 0)) {
    log_.Write(CallFailure(platform::SystemCalls().start_thread, ", for Helper Thread"), "Run",
               err);
    StopThreads();
    return false;
  }
  if (!WaitReady()) {
    log_.Write("Unable to get response from Helper Thread within specified Timeout ->", "Run",
               kReadyTimeoutMs);
    StopThreads();
    return false;
  }
  running_ = true;
  return true;
}

bool SocketServer::Shutdown() {
  if (!running_) return false;
  SignalStop();
  bool in_time;
  {
    std::unique_lock<std::mutex> lock(ready_mu_);
    in_time = ready_cv_.wait_for(lock, std::chrono::milliseconds(kStopTimeoutMs),
                                 [this] { return service_threads_ended_ == 2; });
  }
  if (!in_time) log_.Write("condition_variable::wait_for(...) timed out", "Shutdown", 0);
  // The threads are never killed: a late one is still waited for.
  StopThreads();
  running_ = false;
  return in_time;
}

size_t SocketServer::TEST_active_clients() {
  std::lock_guard<std::mutex> lock(clients_mu_);
  return active_.size();
}

void SocketServer::SignalStop() {
  shutdown_->Set();
  std::lock_guard<std::mutex> lock(reaper_mu_);
  stopping_ = true;
  reaper_cv_.notify_all();
}

void SocketServer::StopThreads() {
  SignalStop();
  accept_thread_.Join();
  helper_thread_.Join();
  {
    // Client threads watch the shutdown event too; a handler still building
    // an answer is waited for.
    std::unique_lock<std::mutex> lock(clients_mu_);
    clients_cv_.wait(lock, [this] { return active_.empty(); });
  }
  JoinFinished();
  shutdown_.reset();
}

void SocketServer::SignalReady() {
  std::lock_guard<std::mutex> lock(ready_mu_);
  ready_ = true;
  ready_cv_.notify_all();
}

bool SocketServer::WaitReady() {
  std::unique_lock<std::mutex> lock(ready_mu_);
  bool ready = ready_cv_.wait_for(lock, std::chrono::milliseconds(kReadyTimeoutMs),
                                  [this] { return ready_; });
  ready_ = false;
  return ready;
}

void SocketServer::ServiceThreadEnded() {
  std::lock_guard<std::mutex> lock(ready_mu_);
  ++service_threads_ended_;
  ready_cv_.notify_all();
}

void SocketServer::AcceptThread(uint16_t port) {
  int error = 0;
  platform::Socket listener = platform::Socket::CreateTcp(&error);
  if (!listener.valid()) {
    launch_failed_ = true;
    log_.Write(CallFailure(platform::SystemCalls().create_socket), "AcceptThread", error);
  } else if ((error = listener.Bind({platform::kLoopbackAddress, port})) != 0) {
    // A port in use ends here with listen_failed_ clear, so a caller may try
    // another port.
    launch_failed_ = true;
    log_.Write(CallFailure(platform::SystemCalls().bind), "AcceptThread", error);
  } else if ((error = listener.Listen()) != 0) {
    listen_failed_ = true;
    launch_failed_ = true;
    log_.Write(CallFailure(platform::SystemCalls().listen), "AcceptThread", error);
  } else {
    port_ = listener.LocalAddress().port;
  }
  if (launch_failed_) {
    SignalReady();
    ServiceThreadEnded();
    return;
  }
  SignalReady();

  try {
    for (;;) {
      platform::SocketReadiness readiness;
      platform::WaitResult w = platform::WaitForSocket(listener, platform::SocketInterest::kRead,
                                                       *shutdown_, -1, &readiness, &error);
      if (w == platform::WaitResult::kFailed) {
        log_.Write(CallFailure(platform::SystemCalls().wait), "AcceptThread", error);
        break;
      }
      if (w == platform::WaitResult::kEvent) break;
      if (w == platform::WaitResult::kSocket) AcceptPending(listener);
    }
  } catch (...) {
    // Ends the accept loop; the server accepts nothing more until restarted.
  }
  ServiceThreadEnded();
}

void SocketServer::AcceptPending(platform::Socket& listener) {
  for (int i = 0; i < kAcceptBurst; ++i) {
    platform::AcceptResult accepted = listener.Accept();
    if (accepted.status == platform::IoStatus::kWouldBlock) return;
    if (accepted.status == platform::IoStatus::kFailed) {
      log_.Write(CallFailure(platform::SystemCalls().accept), "AcceptThread", accepted.error);
      platform::WaitForEvent(*shutdown_, kAcceptRetryMs);
      return;
    }
    accepted.socket.SetNoDelay();
    if (limits_.send_buffer_bytes > 0) accepted.socket.SetSendBufferSize(limits_.send_buffer_bytes);
    AddClient(std::move(accepted.socket), accepted.peer);
  }
}

void SocketServer::AddClient(platform::Socket socket, const platform::SocketAddress& peer) {
  {
    // Only this thread adds clients, so the count cannot grow before the add.
    std::lock_guard<std::mutex> lock(clients_mu_);
    if (active_.size() >= limits_.max_connections && !MakeRoom()) {
      log_.Write("Too many connections, one refused", "AddClient",
                 static_cast<int>(active_.size()));
      return;
    }
  }
  OnClientConnected(FormatAddress(peer.ip), peer.port);

  ClientList::iterator client;
  {
    std::lock_guard<std::mutex> lock(clients_mu_);
    client = active_.emplace(active_.end());
    client->socket = std::move(socket);
    client->waiting_since = Clock::now();
  }
  // The thread starts outside the lock, so that finishing clients are not
  // held up by the start of new ones.
  platform::Thread thread;
  int err = thread.Start([this, client] { ClientThread(client); }, kClientStackBytes);
  std::lock_guard<std::mutex> lock(clients_mu_);
  if (err != 0) {
    log_.Write(CallFailure(platform::SystemCalls().start_thread), "AddClient", err);
    active_.erase(client);  // closes the socket: that connection is not served
    clients_cv_.notify_all();
    return;
  }
  client->thread = std::move(thread);
  if (client->ended) RetireClient(client);
}

bool SocketServer::MakeRoom() {
  // Dropped connections end within moments; until then they still count, up
  // to a second full set.
  if (active_.size() >= 2 * limits_.max_connections) return false;
  const Clock::time_point waited_enough =
      Clock::now() - std::chrono::milliseconds(limits_.evict_waiting_after_ms);
  size_t live = 0;
  ClientList::iterator victim = active_.end();
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if (it->evicted || it->ended) continue;
    ++live;
    if (it->waiting && it->waiting_since <= waited_enough &&
        (victim == active_.end() || it->waiting_since < victim->waiting_since))
      victim = it;
  }
  if (live < limits_.max_connections) return true;
  if (victim == active_.end()) return false;
  victim->evicted = true;
  // Wakes its thread, which reads end-of-stream and ends.
  victim->socket.ShutdownBoth();
  log_.Write("Too many connections, the longest waiting one dropped", "AddClient",
             static_cast<int>(live));
  return true;
}

void SocketServer::SetWaiting(ClientList::iterator client, bool waiting) {
  std::lock_guard<std::mutex> lock(clients_mu_);
  client->waiting = waiting;
  client->waiting_since = Clock::now();
}

void SocketServer::ClientThread(ClientList::iterator client) {
  platform::Socket& socket = client->socket;
  std::string received;
  Answer answer;
  uint64_t sent = 0;  // bytes of the answer's text, then of its file, gone out
  bool send_pending = false;
  char area[kReceiveAreaBytes];  // left uninitialised: only what arrives is read
  const auto request_time = std::chrono::milliseconds(limits_.request_deadline_ms);
  const auto receive_time = std::chrono::milliseconds(limits_.receive_deadline_ms);
  Clock::time_point deadline = Clock::now() + request_time;
  Clock::time_point receive_by = Clock::now() + receive_time;
  bool receiving = true;  // the request has not arrived whole yet

  enum class SendStep { kDone, kPending, kFailed };
  auto send_rest = [&] {
    const uint64_t text_size = answer.text.size();
    const uint64_t total = text_size + (answer.file.file ? answer.file.length : 0);
    while (sent < total) {
      platform::IoResult r;
      if (sent < text_size) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(kSendPieceBytes, text_size - sent));
        r = socket.Send(answer.text.data() + sent, piece);
      } else {
        const uint64_t done = sent - text_size;
        size_t piece =
            static_cast<size_t>(std::min<uint64_t>(kFilePieceBytes, answer.file.length - done));
        r = socket.SendFile(*answer.file.file, answer.file.offset + done, piece);
        if (r.status == platform::IoStatus::kOk && r.bytes == 0) {
          // The file shrank after the answer was built: the header promised
          // more, so the connection ends short.
          log_.Write("SendFile(...) failure, the file ended early", "ClientThread, File Send",
                     EIO);
          return SendStep::kFailed;
        }
      }
      if (r.status == platform::IoStatus::kOk) {
        sent += r.bytes;
      } else if (r.status == platform::IoStatus::kWouldBlock) {
        send_pending = true;
        ++pending_sends_;
        return SendStep::kPending;
      } else {
        log_.Write(CallFailure(platform::SystemCalls().send), "ClientThread, Primary Send",
                   r.error);
        return SendStep::kFailed;
      }
    }
    return SendStep::kDone;
  };

  // The request usually arrives with the connection: read before waiting.
  bool read_first = true;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      log_.Write("Request deadline passed", "ClientThread", limits_.request_deadline_ms);
      break;
    }
    if (receiving && now >= receive_by) {
      log_.Write("Request not received in time", "ClientThread", limits_.receive_deadline_ms);
      break;
    }
    const Clock::time_point until = receiving ? std::min(deadline, receive_by) : deadline;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    bool idle_bound = idle_timeout_ms_ != 0 && idle_timeout_ms_ <= static_cast<uint64_t>(left);
    int wait_ms = idle_bound ? static_cast<int>(idle_timeout_ms_) : static_cast<int>(left);
    platform::SocketReadiness readiness;
    int error = 0;
    platform::WaitResult w = platform::WaitResult::kSocket;
    if (!read_first) {
      w = platform::WaitForSocket(
          socket, send_pending ? platform::SocketInterest::kWrite : platform::SocketInterest::kRead,
          *shutdown_, wait_ms, &readiness, &error);
    }
    read_first = false;
    if (w == platform::WaitResult::kEvent) break;
    if (w == platform::WaitResult::kTimeout) {
      if (idle_bound) break;  // silent too long: dropped without an answer
      continue;               // the deadline is checked and logged above
    }
    if (w == platform::WaitResult::kFailed) {
      log_.Write(CallFailure(platform::SystemCalls().wait), "ClientThread", error);
      break;
    }

    SendStep step;
    if (send_pending) {
      step = send_rest();
    } else {
      platform::IoResult r = socket.Receive(area, kReceiveAreaBytes);
      if (r.status == platform::IoStatus::kWouldBlock) continue;
      if (r.status == platform::IoStatus::kClosed) break;
      if (r.status == platform::IoStatus::kFailed) {
        log_.Write(CallFailure(platform::SystemCalls().receive), "ClientThread", r.error);
        break;
      }
      received.append(area, r.bytes);
      RequestState state = received.size() > limits_.max_request_bytes
                               ? RequestState::kTooLarge
                               : IsRequestComplete(received);
      if (state == RequestState::kIncomplete) continue;
      if (state == RequestState::kTooLarge) {
        log_.Write("Request larger than the limit", "ClientThread",
                   static_cast<int>(limits_.max_request_bytes));
        break;
      }
      if (state == RequestState::kInvalid) {
        log_.Write("Malformed request header", "ClientThread", 0);
        break;
      }
      receiving = false;
      SetWaiting(client, false);
      bool answered;
      try {
        answered = ProcessRequest(received, &answer);
      } catch (...) {
        log_.Write("ParseRequest failure", "ClientThread", 0);
        break;
      }
      if (!answered) break;
      sent = 0;
      step = send_rest();
    }

    if (step == SendStep::kFailed) break;
    if (step == SendStep::kPending) continue;
    OnResponseSent(static_cast<size_t>(sent));
    if (!answer.keep_alive) break;
    received.clear();
    answer = Answer();
    send_pending = false;
    deadline = Clock::now() + request_time;
    receive_by = Clock::now() + receive_time;
    receiving = true;
    SetWaiting(client, true);
  }
  CleanupThread(client);
}

void SocketServer::CleanupThread(ClientList::iterator client) {
  // Closed under the lock: MakeRoom may shut down the socket of a client
  // that has not ended, never a descriptor already reused.
  std::lock_guard<std::mutex> lock(clients_mu_);
  client->socket.Close();
  client->ended = true;
  if (client->thread.joinable()) RetireClient(client);
}

void SocketServer::RetireClient(ClientList::iterator client) {
  {
    // Moving the node between the lists allocates nothing, so it cannot fail.
    std::lock_guard<std::mutex> lock(reaper_mu_);
    finished_.splice(finished_.end(), active_, client);
    // A few at a time: fewer wake-ups, and stacks still return to the pool soon.
    if (finished_.size() >= kReapBatch) reaper_cv_.notify_one();
  }
  clients_cv_.notify_all();
}

void SocketServer::HelperThread() {
  SignalReady();
  std::unique_lock<std::mutex> lock(reaper_mu_);
  while (!stopping_) {
    reaper_cv_.wait_for(lock, std::chrono::milliseconds(kReapIntervalMs),
                        [this] { return stopping_ || finished_.size() >= kReapBatch; });
    if (finished_.empty()) continue;
    ClientList done;
    done.swap(finished_);
    lock.unlock();
    // Each of these threads has handed itself over as its last action, so
    // the joins return at once.
    for (Client& c : done) c.thread.Join();
    lock.lock();
  }
  lock.unlock();
  ServiceThreadEnded();
}

void SocketServer::JoinFinished() {
  ClientList done;
  {
    std::lock_guard<std::mutex> lock(reaper_mu_);
    done.swap(finished_);
  }
  for (Client& c : done) c.thread.Join();
}

}  // namespace cmdserver
