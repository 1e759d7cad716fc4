// SPDX-License-Identifier: MIT
#include "reader/page_reader_window.h"

#include <gtest/gtest.h>

namespace reader {
namespace {

TEST(PageReaderWindowTest, TheBookWindowFitsTheBooksPagesOrTheScreen) {
  const ui::WindowRect screen{0, 0, 1920, 1080};
  const ui::WindowRect small{0, 0, 800, 600};
  const struct {
    int cx, cy;
    std::optional<ui::WindowRect> screen;
    ui::WindowRect expected;
  } cases[] = {
      {600, 800, screen, {610, 90, 700, 900}},     // the pages and a margin, centred
      {40, 800, screen, {448, 156, 1024, 768}},    // no usable page size
      {600, 49, screen, {448, 156, 1024, 768}},
      {0, 0, small, {0, 0, 800, 600}},             // never past the screen
      {0, 0, std::nullopt, {0, 0, 1024, 768}},     // no screen known yet
      {600, 800, std::nullopt, {0, 0, 700, 900}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageReaderWindow::BookWindowSize(c.cx, c.cy, c.screen), c.expected)
        << c.cx << "x" << c.cy;
  }
}

}  // namespace
}  // namespace reader
