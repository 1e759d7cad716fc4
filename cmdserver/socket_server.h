// SPDX-License-Identifier: MIT
// A small TCP server on 127.0.0.1 with one accept thread, one thread per
// client connection and a helper thread that reaps finished client threads.
//
// It knows nothing of the protocol: a derived class says when the bytes
// received on a connection hold a whole request and turns the request into
// an Answer (its text, then perhaps a range of a file sent straight from the
// file); the server sends it and closes the connection unless the derived
// class asks to keep it. Every failure is written to the server
// log (server_log.h) and handled locally.
//
// Threads: Run and Shutdown belong to one owner thread. The four virtual
// operations run on the accept thread (OnClientConnected) or on client threads
// (the other three), several at once, and must be safe for that. No thread is
// ever killed: all of them watch one shutdown event and stop by themselves.
//
// Lifetime: a derived class must call Shutdown in its destructor, before its
// own members go away, because client threads call into it until then.
#ifndef VELLUM_CMDSERVER_SOCKET_SERVER_H_
#define VELLUM_CMDSERVER_SOCKET_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "cmdserver/file_range.h"
#include "cmdserver/server_log.h"
#include "platform/event.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace cmdserver {

// Bounds that keep a misbehaving or hostile client from holding the server.
// Past a bound the connection is closed (and logged); others go on.
struct ServerLimits {
  // Bytes of one request, header block and body together.
  size_t max_request_bytes = 1 << 20;
  // Connections served at once; a further one is closed as soon as accepted.
  size_t max_connections = 64;
  // From the first byte awaited to the last byte of the answer sent.
  int request_deadline_ms = 30000;
  // From the first byte awaited until the whole request has arrived: a client
  // that trickles its header (a line every few seconds) is dropped early.
  int receive_deadline_ms = 5000;
  // When every connection is taken, the one that has waited longest for its
  // request, if it has waited this long, is dropped to make room for the new
  // one: slow or idle connections cannot shut the pages out.
  int evict_waiting_after_ms = 1000;
  // Send buffer of accepted sockets; 0 keeps the system's choice.
  int send_buffer_bytes = 0;
};

// What the received bytes of a connection hold so far.
enum class RequestState {
  kIncomplete,  // wait for more
  kComplete,    // process it
  kInvalid,     // cannot become a valid request: close the connection
  kTooLarge,    // would pass ServerLimits::max_request_bytes: close it too
};

// What goes back for one request.
struct Answer {
  std::string text;  // sent first
  FileRange file;    // then these bytes of a file, when `file.file` is set
  // Wait for the next request on the connection instead of closing it.
  bool keep_alive = false;
};

class SocketServer {
 public:
  // Receive area of one connection and the largest piece given to one send.
  static constexpr size_t kReceiveAreaBytes = 100000;
  static constexpr size_t kSendPieceBytes = 200000;
  // The largest piece of a file given to one send.
  static constexpr size_t kFilePieceBytes = 4 << 20;
  // How long Run waits for each service thread to report, and Shutdown for
  // both to end.
  static constexpr int kReadyTimeoutMs = 30000;
  static constexpr int kStopTimeoutMs = 1000;
  // The helper thread reaps finished client threads whenever kReapBatch of
  // them wait, and at least every kReapIntervalMs.
  static constexpr int kReapIntervalMs = 100;
  static constexpr size_t kReapBatch = 8;
  // Stack of a client thread: the receive area plus room for a handler.
  // Stacks of this size are reused once their thread has been reaped.
  static constexpr size_t kClientStackBytes = 1 << 20;

  SocketServer(std::string log_path, ServerLimits limits);
  virtual ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Clears the log, binds 127.0.0.1:`port`, listens and starts the accept and
  // helper threads. `idle_timeout_ms` is how long a connection may stay
  // silent (0: no limit). False when the server already runs or could not
  // start; launch_failed() and listen_failed() then tell why.
  bool Run(uint16_t port, uint32_t idle_timeout_ms);

  // Stops accepting, waits until every client thread has seen the shutdown
  // event and ended, and joins every thread. False when the server was not
  // running, or when the accept and helper threads took longer than
  // kStopTimeoutMs to end (they are still waited for).
  bool Shutdown();

  bool running() const { return running_; }
  // The port of the last Run; with port 0, the one the system chose.
  uint16_t port() const { return port_; }
  // Set when the last Run could not listen (socket, bind or listen failed).
  bool launch_failed() const { return launch_failed_; }
  // Set when the last Run failed in listen(): trying other ports is useless.
  bool listen_failed() const { return listen_failed_; }

  ServerLog& log() { return log_; }
  const ServerLimits& limits() const { return limits_; }

  // Client threads now serving a connection.
  size_t TEST_active_clients();
  // Times a send found the socket's buffer full and waited for room.
  size_t TEST_pending_sends() const { return pending_sends_; }

 protected:
  // Accept thread, before the connection's thread starts.
  virtual void OnClientConnected(const std::string& address, uint16_t port) = 0;
  // Client thread, after a whole response went out.
  virtual void OnResponseSent(size_t bytes) = 0;
  virtual RequestState IsRequestComplete(std::string_view received) = 0;
  // Builds the answer to a complete request. False closes the connection
  // without sending anything. With keep_alive set the connection then waits
  // for the next request.
  virtual bool ProcessRequest(std::string_view received, Answer* answer) = 0;

 private:
  // One connection. The socket belongs to the client thread once it runs;
  // `thread` and `ended` are guarded by the client-list lock. Whichever of
  // AddClient (storing the thread) and CleanupThread (setting `ended`) comes
  // second hands the thread to the reaper.
  struct Client {
    platform::Socket socket;
    platform::Thread thread;
    bool ended = false;
    // Still receiving its request, since `waiting_since`; dropped to make room.
    bool waiting = true;
    bool evicted = false;
    std::chrono::steady_clock::time_point waiting_since;
  };
  using ClientList = std::list<Client>;

  void AcceptThread(uint16_t port);
  void AcceptPending(platform::Socket& listener);
  void HelperThread();
  void AddClient(platform::Socket socket, const platform::SocketAddress& peer);
  void ClientThread(ClientList::iterator client);
  void CleanupThread(ClientList::iterator client);
  // REQUIRES: clients_mu_ held.
  void RetireClient(ClientList::iterator client);
  // Makes room for one more connection when every one is taken, by dropping
  // the connection that has waited longest for its request. False when
  // there is no room. REQUIRES: clients_mu_ held.
  bool MakeRoom();
  // REQUIRES: clients_mu_ not held.
  void SetWaiting(ClientList::iterator client, bool waiting);
  void SignalReady();
  bool WaitReady();
  void ServiceThreadEnded();
  // Sets the shutdown event and wakes the helper thread.
  void SignalStop();
  void StopThreads();
  void JoinFinished();

  ServerLog log_;
  const ServerLimits limits_;

  // Set by the owner thread, except that the accept thread sets the two flags
  // and the port before it signals ready.
  std::atomic<bool> running_{false};
  std::atomic<bool> launch_failed_{false};
  std::atomic<bool> listen_failed_{false};
  std::atomic<uint16_t> port_{0};
  uint32_t idle_timeout_ms_ = 0;
  std::unique_ptr<platform::Event> shutdown_;
  platform::Thread accept_thread_;
  platform::Thread helper_thread_;

  // The ready handshake (auto-reset) and the count of ended service threads.
  std::mutex ready_mu_;
  std::condition_variable ready_cv_;
  bool ready_ = false;          // guarded by ready_mu_
  int service_threads_ended_ = 0;  // guarded by ready_mu_

  // The client-list lock guards active_; the reaper lock guards finished_.
  // When both are needed the client-list lock is taken first.
  std::mutex clients_mu_;
  std::condition_variable clients_cv_;  // signalled when active_ shrinks
  ClientList active_;
  std::mutex reaper_mu_;
  std::condition_variable reaper_cv_;  // signalled when finished_ grows or on stop
  ClientList finished_;
  bool stopping_ = false;  // guarded by reaper_mu_

  std::atomic<size_t> pending_sends_{0};
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_SOCKET_SERVER_H_
