// SPDX-License-Identifier: MIT
#include "tools/store/store_state.h"

namespace store {
namespace {

// The plan for one answer; a counted plan runs out after its last answer.
FaultPlan Consume(FaultPlan* plan) {
  // Returns the plan as it was before counting. A plan with count 2 answers twice and is then
  // reset to FaultPlan(); a count of 0 is never decremented, so that plan lasts until it is
  // replaced.
  FaultPlan now = *plan;
  if (plan->count > 0 && --plan->count == 0) *plan = FaultPlan();
  return now;
}

}  // namespace

StoreState::StoreState(std::string folder, FaultPlan default_plan)
    : folder_(std::move(folder)), start_plan_(default_plan), default_plan_(default_plan) {}

FaultPlan StoreState::TakePlan(const std::string& book) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = plans_.find(book);
  if (it != plans_.end()) {
    FaultPlan plan = Consume(&it->second);
    // Once the book's plan reports empty() (for example after running out), it is erased, and
    // later answers fall back to default_plan_.
    if (it->second.empty()) plans_.erase(it);
    return plan;
  }
  // The default plan is counted the same way, so a counted default also runs out.
  return Consume(&default_plan_);
}

void StoreState::SetPlan(const std::string& book, const FaultPlan& plan) {
  std::lock_guard<std::mutex> lock(mu_);
  if (book.empty())
    default_plan_ = plan;
  else
    plans_[book] = plan;
}

void StoreState::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  // Restores the plan given at construction rather than clearing to no faults.
  default_plan_ = start_plan_;
  plans_.clear();
  log_.clear();
  pending_changes_.clear();
}

void StoreState::MarkChanged(const std::string& book) {
  std::lock_guard<std::mutex> lock(mu_);
  pending_changes_.insert(book);
}

bool StoreState::TakePendingChange(const std::string& book) {
  std::lock_guard<std::mutex> lock(mu_);
  // Each mark is erased when read, so repeated MarkChanged calls for a book still give true only
  // once.
  return pending_changes_.erase(book) > 0;
}

void StoreState::Log(std::string line) {
  std::lock_guard<std::mutex> lock(mu_);
  log_.push_back(std::move(line));
}

std::string StoreState::LogText() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string text;
  for (const std::string& line : log_) text += line + "\n";
  return text;
}

}  // namespace store
