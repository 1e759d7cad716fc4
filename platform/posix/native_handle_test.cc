// SPDX-License-Identifier: MIT
#include "platform/native_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Each descriptor is closed exactly once: by its last owner, never by one it
// was moved or released from.
TEST(NativeHandleTest, TheLastOwnerClosesTheDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    FileHandle first(fds[0]);
    FileHandle second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fds[0]);
    FileHandle third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(fds[0]));
    third = FileHandle(fds[1]);  // assigning closes what was held
    EXPECT_FALSE(IsOpen(fds[0]));
    EXPECT_TRUE(IsOpen(fds[1]));
    EXPECT_EQ(third.Release(), fds[1]);
  }
  EXPECT_TRUE(IsOpen(fds[1]));  // released: the caller closes it
  close(fds[1]);
}

}  // namespace
}  // namespace platform
