// SPDX-License-Identifier: MIT
#include "accounts/network_test.h"

#include <gtest/gtest.h>

namespace accounts {
namespace {

using platform::NetworkAdapter;

// Every adapter is named "eth"; only the connected state, speed and modem flag vary.
NetworkAdapter Adapter(bool connected, std::optional<int64_t> speed, bool modem = false) {
  NetworkAdapter adapter;
  adapter.name = "eth";
  adapter.connected = connected;
  adapter.link_speed = speed;
  adapter.modem = modem;
  return adapter;
}

TEST(NetworkTestTest, DecidesByTheFirstConnectedAdapter) {
  // Boundary cases: 500 passes because the check is >= and 499 fails; an unreported speed passes;
  // a connected adapter at 100 listed before a fast one decides false; a modem with nothing
  // connected gives true.
  struct Case {
    const char* what;
    std::vector<NetworkAdapter> adapters;
    bool usable;
  } cases[] = {
      {"no adapters", {}, false},
      {"none connected", {Adapter(false, 1000000)}, false},
      {"fast link", {Adapter(true, 1000000)}, true},
      {"exactly 50 kbit/s", {Adapter(true, 500)}, true},
      {"499 is too slow", {Adapter(true, 499)}, false},
      {"speed not reported", {Adapter(true, std::nullopt)}, true},
      {"first connected decides",
       {Adapter(false, 1000000), Adapter(true, 100), Adapter(true, 1000000)},
       false},
      {"dial-up without carrier",
       {Adapter(false, std::nullopt), Adapter(false, std::nullopt, true)},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(UsableNetwork(c.adapters), c.usable) << c.what;
}

TEST(NetworkTestTest, ListsNoLoopbackAdapter) {
  // The platform's listing must leave out the loopback adapter "lo", so that it can never be taken
  // as the connected adapter.
  for (const NetworkAdapter& adapter : platform::ListNetworkAdapters())
    EXPECT_NE(adapter.name, "lo");
}

}  // namespace
}  // namespace accounts
