// SPDX-License-Identifier: MIT
// The POSIX back-end's view of a handle: the file descriptor it holds.
#ifndef VELLUM_PLATFORM_POSIX_DESCRIPTOR_H_
#define VELLUM_PLATFORM_POSIX_DESCRIPTOR_H_

#include "platform/native_handle.h"

namespace platform {

template <typename Kind>
int Descriptor(const UniqueHandle<Kind>& handle) {
  return static_cast<int>(handle.get());
}

}  // namespace platform

#endif  // VELLUM_PLATFORM_POSIX_DESCRIPTOR_H_
