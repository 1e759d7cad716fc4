// SPDX-License-Identifier: MIT
// The hosts the control may download the reader from: those of the store
// addresses configured in the profile file (strServerUrl, strLoginUrl).
// Thread-safe; the configuration is read at every call.
#ifndef VELLUM_CONTROL_STORE_HOSTS_H_
#define VELLUM_CONTROL_STORE_HOSTS_H_

#include <string_view>

namespace control {

// True when `host` (as in a parsed address) is a configured store's host,
// compared without case.
bool IsStoreHost(std::string_view host);

}  // namespace control

#endif  // VELLUM_CONTROL_STORE_HOSTS_H_
