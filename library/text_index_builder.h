// SPDX-License-Identifier: MIT
// TextIndexBuilder: builds the library's text index (text_index.h) in the
// background, a batch of records at a time, while the program runs.
//
// The program that owns the library for its run (the shelf) keeps one from
// its start to its end. Opening the library never builds the index; this
// thread does, when a build is asked for or was left unfinished by an earlier
// run. Each batch is a write transaction of its own on the thread's own
// connection: records are taken in until it has worked kBatchWork (its
// commit then takes what the disk needs), and after each the thread
// rests, so that writers waiting for the library (the shelf's own
// operations, an import, the reader) get their turn after at most one batch:
// at least Options::pause, and as long as the batch held the library (the
// busy time-out's waits grow with the time waited: 25 ms up to about 100 ms,
// then 50 ms and 100 ms). So a build takes about twice its work. Searches read
// every record until the build's last batch is committed.
//
// With nothing to build the thread sleeps, looking again every
// kIdleRecheck (another program may have asked for a build).
//
// Threads: the builder's thread owns its connection. progress() and
// WaitUntilIdle() may be called from any thread; Stop() and the destructor
// belong to the owner (never the builder's thread, which a TEST_in_batch hook
// runs on). Destroying it stops the build within one batch, or within a
// second while another writer holds the library (a stopped build goes on at
// the next start); it must be destroyed before the library's folder goes
// away.
#ifndef VELLUM_LIBRARY_TEXT_INDEX_BUILDER_H_
#define VELLUM_LIBRARY_TEXT_INDEX_BUILDER_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace library {

class TextIndexBuilder {
 public:
  static constexpr std::chrono::milliseconds kBatchWork{25};
  static constexpr std::chrono::seconds kIdleRecheck{30};

  struct Options {
    // Records per batch; 0: as many as kBatchWork allows.
    size_t batch_records = 0;
    // The least rest after a batch. Writers waiting on the library's busy
    // time-out (which looks again after 1, 2, 5, 10, 15, 20, 25, 25... ms)
    // come through in a rest this long after a batch of up to 100 ms.
    std::chrono::milliseconds pause{25};
    // Runs on the builder's thread inside each batch's transaction.
    std::function<void()> TEST_in_batch;
  };

  // What the build has done so far in this run.
  struct Progress {
    bool idle = false;   // nothing (more) to build, or the index cannot be built
    size_t batches = 0;  // committed steps (the start, batches of records, the end)
    std::chrono::microseconds longest_batch{0};  // the longest write transaction held
  };

  // Starts the thread for the library in `library_file` (velshelf.sdb).
  explicit TextIndexBuilder(std::string library_file);
  TextIndexBuilder(std::string library_file, Options options);
  // Stop().
  ~TextIndexBuilder();
  TextIndexBuilder(const TextIndexBuilder&) = delete;
  TextIndexBuilder& operator=(const TextIndexBuilder&) = delete;

  // Ends the thread after the batch it is in, if any, or after at most a
  // second's wait for the library; returns when it has ended. Later calls do
  // nothing.
  void Stop();

  Progress progress() const;
  // Waits until the thread is idle or `timeout` has passed; true when idle.
  bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

 private:
  void Run();
  // Waits for `time` or a stop; false when stopped.
  bool Rest(std::chrono::steady_clock::duration time);

  const std::string library_file_;
  const Options options_;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;  // guarded by mu_
  Progress progress_;      // guarded by mu_

  std::thread thread_;  // last: started once everything above is ready
};

}  // namespace library

#endif  // VELLUM_LIBRARY_TEXT_INDEX_BUILDER_H_
