// SPDX-License-Identifier: MIT
#include "shelf/taskbar_notifier.h"

#include <gtest/gtest.h>

namespace shelf {
namespace {

using State = TaskbarNotifier::State;

TaskbarNotifier::Notice Notice(const char* text, int code, bool clickable = true) {
  // 500 ms out, 5000 ms shown, 500 ms away: a notice shown at t is gone at t + 6000.
  return {text, 500, 5000, 500, clickable, code};
}

TEST(TaskbarNotifierTest, SlidesOutStaysAndSlidesAway) {
  TaskbarNotifier notifier;
  EXPECT_EQ(notifier.StateAt(0), State::kHidden);
  notifier.Show(Notice("a", kNoticeClientMessage), 1000);
  // Each phase changes exactly on its millisecond: 1000 + 500 = 1500, 1500 + 5000 = 6500, 6500 +
  // 500 = 7000; the millisecond before stays in the earlier phase.
  const std::pair<int64_t, State> timeline[] = {
      {1000, State::kAppearing}, {1499, State::kAppearing}, {1500, State::kShowing},
      {6499, State::kShowing},   {6500, State::kDisappearing}, {6999, State::kDisappearing},
      {7000, State::kHidden},
  };
  for (auto [at, state] : timeline) EXPECT_EQ(notifier.StateAt(at), state) << at;
}

TEST(TaskbarNotifierTest, ASecondNoticeRefreshesTheOneOnScreen) {
  TaskbarNotifier notifier;
  notifier.Show(Notice("a", 80), 0);
  notifier.Show(Notice("b", 96), 200);  // still sliding out: the slide goes on
  EXPECT_EQ(notifier.StateAt(500), State::kShowing);
  EXPECT_EQ(notifier.notice().text, "b");
  // Sliding away: straight back, and the stay starts again.
  EXPECT_EQ(notifier.StateAt(5700), State::kDisappearing);
  notifier.Show(Notice("c", 96), 5700);
  // The stay starts again at 5700, so sliding away begins at 5700 + 5000 = 10700.
  EXPECT_EQ(notifier.StateAt(5700), State::kShowing);
  EXPECT_EQ(notifier.StateAt(10699), State::kShowing);
  EXPECT_EQ(notifier.StateAt(10700), State::kDisappearing);
}

TEST(TaskbarNotifierTest, ClicksGiveTheCodeOnlyWhileAClickableNoticeShows) {
  TaskbarNotifier notifier;
  EXPECT_FALSE(notifier.Click(0));
  notifier.Show(Notice("a", kNoticeFinishedDownloads), 0);
  // At 100 the notice is still sliding out, and the click still counts.
  EXPECT_EQ(notifier.Click(100), kNoticeFinishedDownloads);
  EXPECT_EQ(notifier.StateAt(100), State::kHidden);  // a click hides it at once
  EXPECT_FALSE(notifier.Click(150));
  notifier.Show(Notice("b", kNoticeAddedDownloads, /*clickable=*/false), 200);
  // The click gives nothing, and the notice is not hidden by it.
  EXPECT_FALSE(notifier.Click(300));
  notifier.Show(Notice("c", kNoticeAddedDownloads), 400);
  // Shown at 400, the notice is gone at 6400, so the click finds it hidden.
  EXPECT_FALSE(notifier.Click(400 + 500 + 5000 + 500));  // gone by then
}

}  // namespace
}  // namespace shelf
