// SPDX-License-Identifier: MIT
// The machine's network adapters as the sign-in page's network test sees
// them. Thread-safe.
#ifndef VELLUM_PLATFORM_NETWORK_ADAPTERS_H_
#define VELLUM_PLATFORM_NETWORK_ADAPTERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
  std::string name;
  bool connected = false;  // the medium is connected (carrier present)
  bool modem = false;      // a dial-up (point-to-point) link
  // Link speed in units of 100 bit/s; nullopt when the driver does not say.
  std::optional<int64_t> link_speed;
};

// Every adapter except the loopback one, in the system's order.
std::vector<NetworkAdapter> ListNetworkAdapters();

}  // namespace platform

#endif  // VELLUM_PLATFORM_NETWORK_ADAPTERS_H_
