// SPDX-License-Identifier: MIT
// The Chromium window steered over its DevTools pipe. The test's own browser
// runs headless and, as the test driver, without its sandbox when the tests
// run as root; the program itself never adds such switches.
#include "ui/window/browser_window_surface.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"
#include "platform/user_identity.h"

namespace ui {
namespace {

TEST(BrowserWindowSurfaceTest, MovesAndSizesTheWindowWhereTheBrowserReportsBounds) {
  if (platform::GetPathKind("/usr/bin/chromium") != platform::PathKind::kFile) {
    GTEST_SKIP() << "Chromium is not installed";
  }
  platform::testing::ScopedHome home;
  BrowserWindowSurface::Options options;
  options.browser = "/usr/bin/chromium";
  options.profile_folder = home.path() + "profile";
  options.extra_arguments = {"--headless=new", "--disable-gpu"};
  if (platform::RunningAsAdministrator()) options.extra_arguments.push_back("--no-sandbox");
  BrowserWindowSurface surface(options);
  EXPECT_EQ(surface.State(), SurfaceState::kClosed);
  ASSERT_TRUE(surface.Open("data:text/html,<title>shelf</title>", {40, 30, 800, 500}));
  EXPECT_EQ(platform::GetPathKind(options.profile_folder), platform::PathKind::kFolder);
  EXPECT_NE(surface.State(), SurfaceState::kClosed);

  ASSERT_TRUE(surface.SetBounds({120, 80, 900, 600}));
  std::optional<WindowRect> bounds = surface.Bounds();
  ASSERT_TRUE(bounds);
  EXPECT_EQ(*bounds, (WindowRect{120, 80, 900, 600}));
  EXPECT_TRUE(surface.Show());
  // An unknown command is answered with an error, not a hang.
  EXPECT_FALSE(surface.Command("Browser.noSuchCommand"));

  surface.Close();
  EXPECT_EQ(surface.State(), SurfaceState::kClosed);
  EXPECT_FALSE(surface.Bounds());
}

}  // namespace
}  // namespace ui
