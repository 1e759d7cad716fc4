// SPDX-License-Identifier: MIT
#include "library/text_index_builder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <sqlite3.h>

#include "common/sql_database.h"
#include "library/library_database.h"
#include "library/text_index.h"

namespace library {

namespace {

using Clock = std::chrono::steady_clock;

// Records taken in at a time, while a batch has worked less than kBatchWork.
constexpr size_t kRecordsAtATime = 32;
// After a failed step (the library locked beyond the busy time-out, a full
// disk) the build waits, twice as long each time, before it tries again.
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{60};

// How long a step waits for a writer that holds the library before it fails
// and is tried again later. Short, so that a stop never waits out another
// program's long write (a library connection otherwise waits a minute).
constexpr int kLockWaitMs = 1000;

// The thread's connection, opened as every operation opens the library (a
// new or damaged index file gets its tables and a build request); null when
// the file cannot be opened or the index not attached.
std::unique_ptr<common::SqlDatabase> OpenLibrary(const std::string& library_file) {
  auto db = std::make_unique<common::SqlDatabase>();
  try {
    LibraryDatabase::OpenFile(*db, library_file);
  } catch (const common::CppSQLite3Exception&) {
    return nullptr;
  }
  if (!HasTextIndex(*db)) return nullptr;
  sqlite3_busy_timeout(db->handle(), kLockWaitMs);
  return db;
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
  const size_t records = options_.batch_records ? options_.batch_records : kRecordsAtATime;
  const Clock::duration work =
      options_.batch_records ? Clock::duration::zero() : Clock::duration(kBatchWork);
  Clock::duration retry = kFirstRetry;
  // Kept from step to step (its cache stays warm); each run of steps opens
  // the library anew.
  std::unique_ptr<common::SqlDatabase> db;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
    }
    if (!db) db = OpenLibrary(library_file_);
    Clock::duration held{};
    const BuildStepResult result =
        db ? BuildTextIndexStep(*db, records, work, &held, options_.TEST_in_batch)
           : BuildStepResult::kNothingToDo;
    {
      std::lock_guard<std::mutex> lock(mu_);
      progress_.idle = result == BuildStepResult::kNothingToDo ||
                       result == BuildStepResult::kFinished;
      if (result == BuildStepResult::kMore || result == BuildStepResult::kFinished) {
        ++progress_.batches;
        progress_.longest_batch = std::max(
            progress_.longest_batch, std::chrono::duration_cast<std::chrono::microseconds>(held));
      }
    }
    changed_.notify_all();
    Clock::duration rest = kIdleRecheck;
    if (result == BuildStepResult::kMore) {
      retry = kFirstRetry;
      rest = std::max<Clock::duration>(options_.pause, held);
    } else {
      db.reset();
      if (result == BuildStepResult::kFailed) {
        rest = retry;
        retry = std::min<Clock::duration>(2 * retry, kLongestRetry);
      }
    }
    if (!Rest(rest)) return;
  }
}

}  // namespace library
