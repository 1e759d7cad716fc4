// SPDX-License-Identifier: MIT
#include "platform/user_identity.h"

#include <unistd.h>

namespace platform {

bool RunningAsAdministrator() { return geteuid() == 0; }

}  // namespace platform
