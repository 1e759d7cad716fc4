// SPDX-License-Identifier: MIT
#include "cmdserver/first_port.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings.h"

namespace cmdserver {
namespace {

std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

uint16_t FirstServerPort() {
  return FirstServerPort(kFirstPortVariable, kFirstPortValue, kDefaultFirstPort);
}

uint16_t FirstServerPort(const char* variable, const char* machine_value, uint16_t fallback) {
  if (const char* text = std::getenv(variable)) {
    if (std::optional<uint16_t> port = ParsePort(text)) return *port;
  }
  if (std::optional<uint16_t> port = ParsePort(common::ReadMachineValue(machine_value))) {
    return *port;
  }
  return fallback;
}

PortPolicy AutoChangePortPolicy(uint16_t first_port) {
  PortPolicy policy;
  policy.first_port = first_port;
  if (common::ReadAutoChange() != 0) {
    policy.attempts = kMaxPortAttempts;
    policy.found = [](uint16_t port) { common::WriteMachineDword("ServerPort", port); };
  }
  return policy;
}

}  // namespace cmdserver
