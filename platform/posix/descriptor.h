// SPDX-License-Identifier: MIT
// The POSIX back-end's view of a handle: the file descriptor it holds.
// Back-end files only.
#ifndef VELLUM_PLATFORM_POSIX_DESCRIPTOR_H_
#define VELLUM_PLATFORM_POSIX_DESCRIPTOR_H_

#include "platform/native_handle.h"
#include "platform/random_access_file.h"

namespace platform {

template <typename Kind>
int Descriptor(const UniqueHandle<Kind>& handle) {
  return static_cast<int>(handle.get());
}

// The descriptor of an open RandomAccessFile, which it keeps to itself.
struct RandomAccessFileAccess {
  static int Descriptor(const RandomAccessFile& file) {
    return static_cast<int>(file.native_handle());
  }
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_POSIX_DESCRIPTOR_H_
