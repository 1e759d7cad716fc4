// SPDX-License-Identifier: MIT
// The messages the shelf's main thread hands to its window. Other programs
// post some of them (the reader 2025, 2026 and 2028, the updater 4025), so
// the numbers never change; the rest come from the shelf's own threads and
// its page.
#ifndef VELLUM_SHELF_WINDOW_MESSAGE_H_
#define VELLUM_SHELF_WINDOW_MESSAGE_H_

#include <cstdint>
#include <optional>

#include "platform/thread_message.h"

namespace shelf {

enum class WindowMessage : uint32_t {
  kNoticeClick = 1147,     // a click on a notice; wparam holds the notice's code
  kDownloadFailed = 2024,  // failed downloads wait to be shown
  kShowShelfFrame = 2025,  // the reader asks for the shelf
  kBookOpened = 2026,      // the reader opened the book: it counts as read
  kRunUpdater = 2027,      // the update offer was clicked
  kChangeUser = 2028,      // the reader asks for another user
  kLeaveTour = 3025,
  kStartTour = 3026,
  kSendInfoDocument = 3027,  // the token refresh has ended
  kUpdateStaged = 4025,      // the updater has staged an update
};

inline platform::ThreadMessage ToThreadMessage(WindowMessage message, uint64_t wparam = 0) {
  return {static_cast<uint32_t>(message), wparam, 0};
}

// The window message `message` carries; std::nullopt for any other number.
std::optional<WindowMessage> WindowMessageOf(const platform::ThreadMessage& message);

}  // namespace shelf

#endif  // VELLUM_SHELF_WINDOW_MESSAGE_H_
