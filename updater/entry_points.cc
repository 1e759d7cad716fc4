// SPDX-License-Identifier: MIT
#include "updater/entry_points.h"

#include <thread>

#include "updater/update_agent.h"
#include "updater/update_records.h"

namespace {

// The agent for one call, or nullptr when there is nothing to do: no program
// directory given, or another entry point runs.
std::unique_ptr<updater::UpdateAgent> AgentFor(const char* command_line, const char* entry) {
  std::string directory = command_line ? command_line : "";
  if (directory.empty()) {
    updater::LogUpdate(std::string(entry) + ": no program directory given; nothing to do");
    return nullptr;
  }
  auto agent = std::make_unique<updater::UpdateAgent>(directory);
  if (!agent->Register()) {
    updater::LogUpdate(std::string(entry) + ": another updater runs; nothing to do");
    return nullptr;
  }
  return agent;
}

}  // namespace

extern "C" void BeginToCheckNewVersion(void*, void*, const char* command_line, int) {
  auto agent = AgentFor(command_line, "BeginToCheckNewVersion");
  if (!agent) return;
  // The check works on a thread of its own; the calling thread has no window
  // messages to dispatch here, so it only waits for it.
  std::thread worker([&agent] { agent->CheckForUpdates(); });
  worker.join();
}

extern "C" void UpdateNow(void*, void*, const char* command_line, int) {
  if (auto agent = AgentFor(command_line, "UpdateNow")) agent->ApplyUpdate();
}
