// SPDX-License-Identifier: MIT
// Process-wide signal settings.
#ifndef VELLUM_PLATFORM_SIGNALS_H_
#define VELLUM_PLATFORM_SIGNALS_H_

namespace platform {

// Writing to a connection the peer has closed then fails with an error
// instead of ending the process. For programs whose libraries write to
// sockets without asking for that themselves. Call once, before threads start.
void IgnoreBrokenPipeSignal();

}  // namespace platform

#endif  // VELLUM_PLATFORM_SIGNALS_H_
