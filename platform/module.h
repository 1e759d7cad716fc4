// SPDX-License-Identifier: MIT
// The running module: the program, or the shared library that holds this code
// when the suite's code is loaded into another program's process. Thread-safe.
#ifndef VELLUM_PLATFORM_MODULE_H_
#define VELLUM_PLATFORM_MODULE_H_

#include <string>

namespace platform {

// Full path of the running module; empty when the system cannot tell.
std::string ModulePath();

// The module's file name without folder and extension ("VelShelf",
// "KesUpdate"): the name the suite uses for itself, for instance as the user
// agent of its HTTP requests. Empty when ModulePath() is.
std::string ModuleName();

}  // namespace platform

#endif  // VELLUM_PLATFORM_MODULE_H_
