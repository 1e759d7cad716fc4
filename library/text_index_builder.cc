// SPDX-License-Identifier: MIT
#include "library/text_index_builder.h"

#include <algorithm>
#include <utility>

#include "common/sql_database.h"
#include "library/library_schema.h"
#include "library/text_index.h"

namespace library {

namespace {

using Clock = std::chrono::steady_clock;

// Batches start small and grow (at most twice as large at a time) towards
// kBatchTarget.
constexpr size_t kFirstBatch = 64;
constexpr size_t kSmallestBatch = 16;
constexpr size_t kLargestBatch = 8192;
// After a failed step (the library locked beyond the busy time-out, a full
// disk) the build waits, twice as long each time, before it tries again.
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{60};

size_t NextBatch(size_t batch, Clock::duration took) {
  const auto took_us =
      std::max<long long>(1, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  const auto target_us =
      std::chrono::duration_cast<std::chrono::microseconds>(TextIndexBuilder::kBatchTarget).count();
  const size_t fitting = static_cast<size_t>(static_cast<long double>(batch) * target_us / took_us);
  return std::clamp(std::min(fitting, 2 * batch), kSmallestBatch, kLargestBatch);
}

// One step on a connection of its own, opened as every operation opens the
// library (a new or damaged index file gets its tables and a build request).
BuildStepResult Step(const std::string& library_file, size_t batch,
                     const std::function<void()>& in_batch) {
  common::SqlDatabase db;
  try {
    db.open(library_file);
  } catch (const common::CppSQLite3Exception&) {
    return BuildStepResult::kFailed;
  }
  RepairSchema(db);
  if (!AttachTextIndex(db, library_file)) return BuildStepResult::kNothingToDo;
  return BuildTextIndexStep(db, batch, in_batch);
}

}  // namespace

TextIndexBuilder::TextIndexBuilder(std::string library_file)
    : TextIndexBuilder(std::move(library_file), Options()) {}

TextIndexBuilder::TextIndexBuilder(std::string library_file, Options options)
    : library_file_(std::move(library_file)),
      options_(std::move(options)),
      thread_([this] { Run(); }) {}

TextIndexBuilder::~TextIndexBuilder() { Stop(); }

void TextIndexBuilder::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

TextIndexBuilder::Progress TextIndexBuilder::progress() const {
  std::lock_guard<std::mutex> lock(mu_);
  return progress_;
}

bool TextIndexBuilder::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, timeout, [this] { return progress_.idle; });
}

bool TextIndexBuilder::Rest(Clock::duration time) {
  std::unique_lock<std::mutex> lock(mu_);
  return !changed_.wait_for(lock, time, [this] { return stopping_; });
}

void TextIndexBuilder::Run() {
  size_t batch = options_.batch_records ? options_.batch_records : kFirstBatch;
  Clock::duration retry = kFirstRetry;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
    }
    const Clock::time_point start = Clock::now();
    const BuildStepResult result = Step(library_file_, batch, options_.TEST_in_batch);
    const Clock::duration took = Clock::now() - start;
    Clock::duration rest = kIdleRecheck;
    {
      std::lock_guard<std::mutex> lock(mu_);
      progress_.idle = result == BuildStepResult::kNothingToDo ||
                       result == BuildStepResult::kFinished;
      if (result == BuildStepResult::kMore || result == BuildStepResult::kFinished) {
        ++progress_.batches;
        progress_.longest_batch = std::max(
            progress_.longest_batch, std::chrono::duration_cast<std::chrono::microseconds>(took));
      }
    }
    changed_.notify_all();
    if (result == BuildStepResult::kMore) {
      retry = kFirstRetry;
      if (!options_.batch_records) batch = NextBatch(batch, took);
      rest = std::max<Clock::duration>(options_.pause, took);
    } else if (result == BuildStepResult::kFailed) {
      rest = retry;
      retry = std::min<Clock::duration>(2 * retry, kLongestRetry);
    }
    if (!Rest(rest)) return;
  }
}

}  // namespace library
