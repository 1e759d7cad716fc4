// SPDX-License-Identifier: MIT
#include "downloads/request_pool.h"

#include <utility>

namespace downloads {

RequestPool::RequestPool(size_t workers, size_t max_queued)
    : max_workers_(workers), max_queued_(max_queued) {}

RequestPool::~RequestPool() { Stop(); }

bool RequestPool::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mu_);
  // Only waiting jobs count against `max_queued_`; a job leaves the queue as soon as a worker
  // takes it.
  if (stopped_ || queue_.size() >= max_queued_) return false;
  queue_.push_back(std::move(job));
  // A thread is added only when no worker waits and the limit allows one; otherwise one idle
  // worker is woken.
  if (idle_ == 0 && workers_.size() < max_workers_) {
    workers_.emplace_back([this] { Work(); });
  } else {
    wake_.notify_one();
  }
  return true;
}

void RequestPool::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
    queue_.clear();
    // The threads are moved out under the lock and joined without it, because workers need `mu_`
    // in order to see `stopped_` and return.
    workers.swap(workers_);
  }
  wake_.notify_all();
  for (std::thread& worker : workers) worker.join();
}

void RequestPool::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    // Post reads `idle_` to decide between waking a worker and starting one.
    ++idle_;
    wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
    --idle_;
    if (stopped_) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released while the job runs so that Post, Stop and the other workers can
    // proceed.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace downloads
