// SPDX-License-Identifier: MIT
// The first port a command server tries and how it searches on (see
// README.md, "Ports").
//
// Ordinary users cannot bind ports below 1024 here, and browsers refuse some
// low ports outright, so the default lies in the unprivileged range below the
// system's ephemeral ports. From the first port the server tries every second
// port, at most kMaxPortAttempts of them, while the machine value AutoChange
// allows it. Thread-safe; nothing is cached.
#ifndef VELLUM_CMDSERVER_FIRST_PORT_H_
#define VELLUM_CMDSERVER_FIRST_PORT_H_

#include <cstdint>
#include <functional>

namespace cmdserver {

inline constexpr uint16_t kDefaultFirstPort = 17900;
// Machine value (REG_DWORD under common::kMachineKey) that moves the first port.
inline constexpr char kFirstPortValue[] = "FirstPort";
// Environment variable that overrides the machine value, for tests and for a
// second installation on one machine.
inline constexpr char kFirstPortVariable[] = "VELLUM_FIRST_PORT";

inline constexpr int kMaxPortAttempts = 20;
inline constexpr int kPortStep = 2;

// How a server finds its port: `attempts` ports from `first_port` in steps of
// kPortStep, never past 65535, stopping early when listen() itself fails.
struct PortPolicy {
  uint16_t first_port = 0;
  int attempts = 1;
  // Called with the port the server runs on; may be empty.
  std::function<void(uint16_t port)> found;
};

// The shelf's search, read now: while the machine value AutoChange is
// non-zero or absent, kMaxPortAttempts ports, the one found stored as the
// machine value ServerPort; otherwise `first_port` only, nothing stored.
PortPolicy AutoChangePortPolicy(uint16_t first_port);

// VELLUM_FIRST_PORT when it holds a port number (1 to 65535), else the
// machine value FirstPort when it does, else kDefaultFirstPort.
uint16_t FirstServerPort();
// The same rule for another program's server: the environment variable
// `variable`, else the machine value `machine_value`, else `fallback`.
uint16_t FirstServerPort(const char* variable, const char* machine_value, uint16_t fallback);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_FIRST_PORT_H_
