// SPDX-License-Identifier: MIT
// Who the program runs as. Thread-safe.
#ifndef VELLUM_PLATFORM_USER_IDENTITY_H_
#define VELLUM_PLATFORM_USER_IDENTITY_H_

namespace platform {

// The program runs as the system's administrator (root).
bool RunningAsAdministrator();

}  // namespace platform

#endif  // VELLUM_PLATFORM_USER_IDENTITY_H_
