// SPDX-License-Identifier: MIT
#include "cmdserver/command_request.h"

#include "cmdserver/text_case.h"

namespace cmdserver {

// Lower-cases the name first so any spelling finds the stored key; absent gives "", same as an
// empty value.
std::string CommandRequest::Get(std::string_view name) const {
  std::string key = AsciiLower(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = parameters_.find(key);
  return it == parameters_.end() ? std::string() : it->second;
}

// Lower-cased too, so setting "DO" replaces "do".
void CommandRequest::Set(std::string_view name, std::string value) {
  std::string key = AsciiLower(name);
  std::lock_guard<std::mutex> lock(mu_);
  parameters_[std::move(key)] = std::move(value);
}

void CommandRequest::ClearParameters() {
  std::lock_guard<std::mutex> lock(mu_);
  parameters_.clear();
}

}  // namespace cmdserver
