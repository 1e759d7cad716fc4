// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <signal.h>

namespace platform {

void IgnoreBrokenPipeSignal() { signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
