// SPDX-License-Identifier: MIT
// What a program's window (the shelf's, the reader's) can do to the window
// that shows its page: a browser application window it steers
// (browser_window_surface.h), a tab of the desktop's browser (which can only
// be opened), or a test's recording. A program's window never fails because
// its surface cannot do something: every operation says whether it happened.
//
// Belongs to the window's thread.
#ifndef VELLUM_UI_WINDOW_WINDOW_SURFACE_H_
#define VELLUM_UI_WINDOW_WINDOW_SURFACE_H_

#include <optional>
#include <string>

namespace ui {

struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool operator==(const WindowRect&) const = default;
};

enum class SurfaceState { kNormal, kMinimized, kHidden, kFullscreen, kClosed };

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  // Shows `address` (a full "http://127.0.0.1:..." address) at `bounds`; a
  // surface already open shows it again (in a new window when the user
  // closed the old one). False when nothing could show it.
  virtual bool Open(const std::string& address, const WindowRect& bounds) = 0;
  // Shows the window normally and in front of the others.
  virtual bool Show() = 0;
  // A browser window cannot be hidden: it is minimised instead.
  virtual bool Hide() = 0;
  virtual bool Minimize() = 0;
  virtual bool SetBounds(const WindowRect& bounds) = 0;
  // The window's place on the screen, when the surface can tell.
  virtual std::optional<WindowRect> Bounds() = 0;
  virtual SurfaceState State() = 0;
  // Closes the window for good.
  virtual void Close() = 0;
};

// A surface that can only open its address: the desktop's browser (a tab),
// or nothing at all (no display: the address is only printed). Everything
// else is refused; State() is kNormal once opened.
class BrowserTabSurface : public WindowSurface {
 public:
  explicit BrowserTabSurface(bool open_with_desktop) : open_with_desktop_(open_with_desktop) {}
  bool Open(const std::string& address, const WindowRect& bounds) override;
  bool Show() override { return false; }
  bool Hide() override { return false; }
  bool Minimize() override { return false; }
  bool SetBounds(const WindowRect&) override { return false; }
  std::optional<WindowRect> Bounds() override { return std::nullopt; }
  SurfaceState State() override { return opened_ ? SurfaceState::kNormal : SurfaceState::kClosed; }
  void Close() override { opened_ = false; }

 private:
  const bool open_with_desktop_;
  bool opened_ = false;
};

}  // namespace ui

#endif  // VELLUM_UI_WINDOW_WINDOW_SURFACE_H_
