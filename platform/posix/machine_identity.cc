// SPDX-License-Identifier: MIT
#include "platform/machine_identity.h"

#include "platform/file_system.h"

namespace platform {

std::optional<std::string> MachineIdentity() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    auto text = ReadWholeFile(path, 256);
    if (!text) continue;
    std::string id;
    for (char c : *text)
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) id += c;
    if (id.size() == 32) return id;
  }
  return std::nullopt;
}

}  // namespace platform
