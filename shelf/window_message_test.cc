// SPDX-License-Identifier: MIT
#include "shelf/window_message.h"

#include <gtest/gtest.h>

namespace shelf {
namespace {

// Other programs post these numbers; each must reach the window as its message.
TEST(WindowMessageTest, KnowsEveryNumberOtherProgramsPostAndNothingBeside) {
  // Each row pairs a posted number with the message expected from it. The nullopt rows are
  // neighbours of real numbers (2023, 2029, 4026), zero and the quit message, none of which may be
  // taken for a window message.
  const struct {
    uint32_t number;
    std::optional<WindowMessage> message;
  } cases[] = {
      {1147, WindowMessage::kNoticeClick},
      {2024, WindowMessage::kDownloadFailed},
      {2025, WindowMessage::kShowShelfFrame},
      {2026, WindowMessage::kBookOpened},
      {2027, WindowMessage::kRunUpdater},
      {2028, WindowMessage::kChangeUser},
      {3025, WindowMessage::kLeaveTour},
      {3026, WindowMessage::kStartTour},
      {3027, WindowMessage::kSendInfoDocument},
      {4025, WindowMessage::kUpdateStaged},
      {0, std::nullopt},
      {2023, std::nullopt},
      {2029, std::nullopt},
      {4026, std::nullopt},
      {platform::kQuitMessage, std::nullopt},
  };
  for (const auto& c : cases) {
    // The wparam of 7 is arbitrary. It neither affects recognition nor should it, and converting
    // back must give the same number.
    EXPECT_EQ(WindowMessageOf({c.number, 7, 0}), c.message) << c.number;
    if (c.message) {
      EXPECT_EQ(ToThreadMessage(*c.message, 7).message, c.number);
    }
  }
}

}  // namespace
}  // namespace shelf
