// SPDX-License-Identifier: MIT
// A stable identifier of the installed system. Thread-safe.
#ifndef VELLUM_PLATFORM_MACHINE_IDENTITY_H_
#define VELLUM_PLATFORM_MACHINE_IDENTITY_H_

#include <optional>
#include <string>

namespace platform {

// The system's own machine identifier (lower-case hex), nullopt when it has
// none. Private to the machine: callers that send something derived from it
// hash it first.
std::optional<std::string> MachineIdentity();

}  // namespace platform

#endif  // VELLUM_PLATFORM_MACHINE_IDENTITY_H_
