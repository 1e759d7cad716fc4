// SPDX-License-Identifier: MIT
// The taskbar notifier's model: the notice that slides out, stays and slides
// away again, with its times, its state and its click code. The shelf page
// draws it inside the window (and the window also sends a desktop
// notification where the desktop has a notification service); this object
// keeps what the drawing follows, on a clock of its caller's, so its
// timings can be tested without waiting.
//
// The pop-up of the desktop version moved 2 pixels per step over half its
// height, so the slide took about the time to show (or to hide); here the
// slide takes exactly that time.
//
// Belongs to the window's thread.
#ifndef VELLUM_SHELF_TASKBAR_NOTIFIER_H_
#define VELLUM_SHELF_TASKBAR_NOTIFIER_H_

#include <cstdint>
#include <optional>
#include <string>

namespace shelf {

// Click codes: what a click on a notice asks the window to do.
inline constexpr int kNoticeClientMessage = 64;      // open the message's address
inline constexpr int kNoticeFinishedDownloads = 80;  // show the shelf
inline constexpr int kNoticeAddedDownloads = 96;     // show the download center

class TaskbarNotifier {
 public:
  enum class State { kHidden = 0, kAppearing = 1, kShowing = 2, kDisappearing = 3 };

  struct Notice {
    std::string text;  // system code page
    int show_ms = 0;   // time to slide out
    int stay_ms = 0;   // time to stay
    int hide_ms = 0;   // time to slide away
    bool clickable = true;
    int code = 0;
  };

  // Shows `notice` at `now_ms`, or refreshes the one on screen with it: a
  // notice that is sliding out keeps sliding with the new text, one that is
  // shown starts its stay again, one that is sliding away comes straight
  // back and stays again.
  void Show(Notice notice, int64_t now_ms);
  // Hides the notice at once.
  void HideNow();
  // A click at `now_ms`: the click code when the notice is shown and
  // clickable (the notice then hides at once), else std::nullopt.
  std::optional<int> Click(int64_t now_ms);

  State StateAt(int64_t now_ms);
  const Notice& notice() const { return notice_; }

 private:
  void Advance(int64_t now_ms);

  Notice notice_;
  State state_ = State::kHidden;
  int64_t state_since_ms_ = 0;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_TASKBAR_NOTIFIER_H_
