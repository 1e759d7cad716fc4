// SPDX-License-Identifier: MIT
// A program's page in a Chromium application window that the program steers
// through the browser's DevTools protocol on a pair of pipes (never a network
// port, which any local process could reach): window bounds, minimising,
// showing again. Chromium runs with a profile folder of its own and its
// sandbox as it comes: the program adds no switch that weakens it.
//
// Belongs to the window's thread.
#ifndef VELLUM_UI_WINDOW_BROWSER_WINDOW_SURFACE_H_
#define VELLUM_UI_WINDOW_BROWSER_WINDOW_SURFACE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "ui/window/window_surface.h"

namespace ui {

class BrowserWindowSurface : public WindowSurface {
 public:
  struct Options {
    std::string browser;         // the program: a path or a name in PATH
    std::string profile_folder;  // created when missing
    // Switches a test's own driver adds (headless runs); the program adds none.
    std::vector<std::string> extra_arguments;
    int answer_timeout_ms = 10000;
  };

  explicit BrowserWindowSurface(Options options) : options_(std::move(options)) {}
  ~BrowserWindowSurface() override;

  bool Open(const std::string& address, const WindowRect& bounds) override;
  bool Show() override;
  bool Hide() override { return Minimize(); }
  bool Minimize() override;
  bool SetBounds(const WindowRect& bounds) override;
  std::optional<WindowRect> Bounds() override;
  SurfaceState State() override;
  void Close() override;

  // One DevTools command and its answer's "result" object as JSON text;
  // std::nullopt on an error answer, a time-out or a browser that has gone.
  std::optional<std::string> Command(std::string_view method, std::string_view params = "{}");

 private:
  bool Running();
  bool FindWindow(const std::string& address);
  bool SetWindowState(const char* state);

  const Options options_;
  std::unique_ptr<platform::Process> browser_;
  int next_id_ = 1;
  std::string target_id_;
  long long window_id_ = -1;
};

// The installed Chromium program, or "" when there is none. Chromium refuses
// to run as the system administrator without switching off its sandbox,
// which the programs never do: then there is none either.
std::string FindChromium();

// The profile folder of the shelf's browser windows: below the user's state
// folder.
std::string BrowserProfileFolder();

// The surface a program shows its pages on: Chromium's application window
// (with `profile_folder`) when Chromium can run and there is a display, else
// a tab of the desktop's browser; without a display, none that opens (the
// program only prints its page's address). One Chromium runs per profile
// folder: two programs' windows need two folders.
std::unique_ptr<WindowSurface> ChooseWindowSurface(std::string profile_folder);

}  // namespace ui

#endif  // VELLUM_UI_WINDOW_BROWSER_WINDOW_SURFACE_H_
