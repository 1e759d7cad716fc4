// SPDX-License-Identifier: MIT
#include "shelf/window_message.h"

namespace shelf {

std::optional<WindowMessage> WindowMessageOf(const platform::ThreadMessage& message) {
  // The cast accepts any number. The switch lists every enumerator, so only these numbers return a
  // message; any other number, such as 2029, falls through to nullopt.
  const auto candidate = static_cast<WindowMessage>(message.message);
  switch (candidate) {
    case WindowMessage::kNoticeClick:
    case WindowMessage::kDownloadFailed:
    case WindowMessage::kShowShelfFrame:
    case WindowMessage::kBookOpened:
    case WindowMessage::kRunUpdater:
    case WindowMessage::kChangeUser:
    case WindowMessage::kLeaveTour:
    case WindowMessage::kStartTour:
    case WindowMessage::kSendInfoDocument:
    case WindowMessage::kUpdateStaged:
      return candidate;
  }
  return std::nullopt;
}

}  // namespace shelf
