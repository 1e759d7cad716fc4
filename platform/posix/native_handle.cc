// SPDX-License-Identifier: MIT
#include "platform/native_handle.h"

#include <unistd.h>

namespace platform {

// close() is not retried on EINTR: the descriptor is released either way.
void FileHandleKind::Close(intptr_t value) { close(static_cast<int>(value)); }
void SocketHandleKind::Close(intptr_t value) { close(static_cast<int>(value)); }

}  // namespace platform
