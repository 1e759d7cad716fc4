// SPDX-License-Identifier: MIT
// What every route group of the test store shares: the folder it serves, the
// fault plans in force and the log of answered requests. Thread-safe: the
// server answers on many threads at once.
#ifndef VELLUM_TOOLS_STORE_STORE_STATE_H_
#define VELLUM_TOOLS_STORE_STORE_STATE_H_

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/store/fault_plan.h"

namespace store {

class StoreState {
 public:
  // `folder` holds the containers ("<id>.vellum") and any other file served.
  StoreState(std::string folder, FaultPlan default_plan);

  const std::string& folder() const { return folder_; }

  // The plan for one answer about `book` (a plan set for the book, else the
  // plan for every book), counting the answer against the plan's count.
  FaultPlan TakePlan(const std::string& book);
  // Replaces the plan of one book, or of every book when `book` is empty.
  void SetPlan(const std::string& book, const FaultPlan& plan);
  // Drops every plan set since the start (the start's plan stays) and the log.
  void Reset();

  // The "change" fault: the book's file is to change before its next answer.
  void MarkChanged(const std::string& book);
  bool TakePendingChange(const std::string& book);

  void Log(std::string line);
  std::string LogText() const;

  // Set when the server shuts down; long waits (stalls, throttles) end early.
  bool stopping() const { return stopping_.load(); }
  void set_stopping() { stopping_.store(true); }

 private:
  const std::string folder_;
  const FaultPlan start_plan_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  FaultPlan default_plan_;                 // guarded by mu_
  std::map<std::string, FaultPlan> plans_;  // guarded by mu_
  std::vector<std::string> log_;           // guarded by mu_
  std::set<std::string> pending_changes_;  // guarded by mu_
};

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_STORE_STATE_H_
