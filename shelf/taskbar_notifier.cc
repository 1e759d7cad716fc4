// SPDX-License-Identifier: MIT
#include "shelf/taskbar_notifier.h"

namespace shelf {

// The loop can cross several phases in one call: shown at 1000 with 500/5000/500 and read at 7000,
// it goes to showing from 1500, disappearing from 6500, then hidden. Each phase starts where the
// last one ended, not at now_ms, so late reads do not stretch the timeline.
void TaskbarNotifier::Advance(int64_t now_ms) {
  for (;;) {
    const int64_t elapsed = now_ms - state_since_ms_;
    switch (state_) {
      case State::kHidden:
        return;
      case State::kAppearing:
        if (elapsed < notice_.show_ms) return;
        state_ = State::kShowing;
        state_since_ms_ += notice_.show_ms;
        break;
      case State::kShowing:
        if (elapsed < notice_.stay_ms) return;
        state_ = State::kDisappearing;
        state_since_ms_ += notice_.stay_ms;
        break;
      case State::kDisappearing:
        if (elapsed < notice_.hide_ms) return;
        // state_since_ms_ is left as it is: kHidden ignores it, and Show resets it.
        state_ = State::kHidden;
        return;
    }
  }
}

void TaskbarNotifier::Show(Notice notice, int64_t now_ms) {
  // Advancing first means a notice whose time ran out counts as hidden, so a new notice slides out
  // again instead of being refreshed.
  Advance(now_ms);
  notice_ = std::move(notice);
  switch (state_) {
    case State::kHidden:
      state_ = State::kAppearing;
      state_since_ms_ = now_ms;
      break;
    case State::kAppearing:
      // state_since_ms_ is kept, but the slide now ends after the new notice's show_ms.
      break;  // the new text shows at once; the slide goes on
    case State::kShowing:
    case State::kDisappearing:
      state_ = State::kShowing;
      state_since_ms_ = now_ms;
      break;
  }
}

void TaskbarNotifier::HideNow() { state_ = State::kHidden; }

std::optional<int> TaskbarNotifier::Click(int64_t now_ms) {
  Advance(now_ms);
  // Any state but kHidden counts, sliding ones included; a notice that is not clickable stays on
  // screen.
  if (state_ == State::kHidden || !notice_.clickable) return std::nullopt;
  HideNow();
  return notice_.code;
}

TaskbarNotifier::State TaskbarNotifier::StateAt(int64_t now_ms) {
  Advance(now_ms);
  return state_;
}

}  // namespace shelf
