// SPDX-License-Identifier: MIT
// Whether a usable network is available, as the sign-in page decides it
// before it offers an automatic sign-in: without one, a remembered password
// is accepted at once. Thread-safe.
#ifndef VELLUM_ACCOUNTS_NETWORK_TEST_H_
#define VELLUM_ACCOUNTS_NETWORK_TEST_H_

#include <vector>

#include "platform/network_adapters.h"

namespace accounts {

// The slowest link that counts, in units of 100 bit/s (50 kbit/s).
inline constexpr int64_t kMinimumLinkSpeed = 500;

// The first connected adapter decides by its link speed (a driver that does
// not report one counts as fast enough). With none connected, a dial-up
// adapter counts as a 56 kbit/s link; otherwise there is no network.
bool UsableNetwork(const std::vector<platform::NetworkAdapter>& adapters);

// UsableNetwork over the machine's adapters.
bool TestNetwork();

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_NETWORK_TEST_H_
