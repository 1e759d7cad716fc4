// SPDX-License-Identifier: MIT
// The probe library: one exported C function that reaches into a static
// library linked inside, and a C++ function the export list leaves out.
#include <cstring>
#include <string>

#include "platform/module.h"

std::string ProbeModuleName() { return platform::ModuleName(); }

// Copies the name of the module holding this code into `buffer`; the
// name's length, or -1 when it does not fit.
extern "C" int VellumProbeModuleName(char* buffer, int size) {
  std::string name = ProbeModuleName();
  if (size < 0 || name.size() >= static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<int>(name.size());
}
