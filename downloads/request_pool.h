// SPDX-License-Identifier: MIT
// A few worker threads and a bounded queue for download requests, so that a
// flood of requests to a slow store costs a fixed number of threads instead
// of one each. Workers start with the first jobs and stay until Stop.
//
// Thread-safe. Jobs run on the workers, several at once.
#ifndef VELLUM_DOWNLOADS_REQUEST_POOL_H_
#define VELLUM_DOWNLOADS_REQUEST_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace downloads {

class RequestPool {
 public:
  RequestPool(size_t workers, size_t max_queued);
  ~RequestPool();
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  // Queues `job`. False, and the job is dropped, once stopped or while
  // `max_queued` jobs wait.
  bool Post(std::function<void()> job);
  // Takes no more jobs, drops the waiting ones and waits for the running
  // ones to end.
  void Stop();

 private:
  void Work();

  const size_t max_workers_;
  const size_t max_queued_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mu_
  size_t idle_ = 0;                          // guarded by mu_
  bool stopped_ = false;                     // guarded by mu_
  std::vector<std::thread> workers_;         // guarded by mu_
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_REQUEST_POOL_H_
