// SPDX-License-Identifier: MIT
// Facts about the running process's threads, for checks that a service left
// none behind.
#ifndef VELLUM_PLATFORM_THREADS_H_
#define VELLUM_PLATFORM_THREADS_H_

#include <cstddef>

namespace platform {

// How many threads the process has now (0 if the system cannot tell).
size_t ProcessThreadCount();

}  // namespace platform

#endif  // VELLUM_PLATFORM_THREADS_H_
