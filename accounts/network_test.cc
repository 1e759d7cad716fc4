// SPDX-License-Identifier: MIT
#include "accounts/network_test.h"

namespace accounts {
namespace {

// The speed assumed for a dial-up adapter: 560 units of 100 bit/s, that is 56 kbit/s, above the
// minimum of 500.
constexpr int64_t kModemSpeed = 560;

}  // namespace

bool UsableNetwork(const std::vector<platform::NetworkAdapter>& adapters) {
  // The first connected adapter returns at once; a missing speed counts as exactly the minimum and
  // passes.
  for (const platform::NetworkAdapter& adapter : adapters)
    if (adapter.connected)
      return adapter.link_speed.value_or(kMinimumLinkSpeed) >= kMinimumLinkSpeed;
  for (const platform::NetworkAdapter& adapter : adapters)
    if (adapter.modem) return kModemSpeed >= kMinimumLinkSpeed;
  return false;
}

bool TestNetwork() { return UsableNetwork(platform::ListNetworkAdapters()); }

}  // namespace accounts
