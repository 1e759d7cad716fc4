// SPDX-License-Identifier: MIT
#include "ui/window/browser_window_surface.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/file_routines.h"
#include "common/json_text.h"
#include "platform/file_system.h"
#include "platform/roots.h"
#include "platform/user_identity.h"

namespace ui {
namespace {

// The text of the JSON value that follows `"key":` in `json` (a number, a
// string's contents, or a word), starting the search at `from`; "" when the
// key is missing. Enough for the DevTools answers read here, whose keys and
// values hold no escaped quotes.
std::string ValueAfter(std::string_view json, std::string_view key, size_t from = 0) {
  // Matches the key with the colon directly after it, as compact JSON writes it.
  const std::string quoted = "\"" + std::string(key) + "\":";
  size_t at = json.find(quoted, from);
  if (at == std::string_view::npos) return {};
  at += quoted.size();
  // For a string value, returns its contents up to the next quote.
  if (at < json.size() && json[at] == '"') {
    size_t end = json.find('"', at + 1);
    return end == std::string_view::npos ? std::string() : std::string(json.substr(at + 1, end - at - 1));
  }
  // Otherwise returns the value up to the first ',', '}' or ']', or to the end if there is none.
  // In `"windowId":7}` the value is "7".
  size_t end = json.find_first_of(",}]", at);
  return std::string(json.substr(at, end == std::string_view::npos ? end : end - at));
}

// Empty text gives -1, which callers read as missing. atoll gives 0 for text that is not a number.
long long Integer(const std::string& text) { return text.empty() ? -1 : std::atoll(text.c_str()); }

}  // namespace

std::string FindChromium() {
  // Returning empty here sends ChooseWindowSurface to the tab surface.
  if (platform::RunningAsAdministrator()) return {};
  for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (platform::GetPathKind(program) == platform::PathKind::kFile) return program;
  }
  return {};
}

std::string BrowserProfileFolder() {
  return common::JoinPath(platform::SystemLogDirectory(), "Chromium");
}

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Either variable counts only when it is set and non-empty.
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

std::unique_ptr<WindowSurface> ChooseWindowSurface(std::string profile_folder) {
  // Without a display the tab surface gets false; with a display but no Chromium it gets true.
  if (!HasDisplay()) return std::make_unique<BrowserTabSurface>(false);
  std::string chromium = FindChromium();
  if (chromium.empty()) return std::make_unique<BrowserTabSurface>(true);
  BrowserWindowSurface::Options options;
  options.browser = std::move(chromium);
  options.profile_folder = std::move(profile_folder);
  return std::make_unique<BrowserWindowSurface>(std::move(options));
}

BrowserWindowSurface::~BrowserWindowSurface() { Close(); }

bool BrowserWindowSurface::Running() {
  if (!browser_) return false;
  // Wait(0) polls without blocking. Once the browser has exited, the process is dropped so later
  // calls see false at once.
  if (browser_->Wait(0)) {
    browser_.reset();
    return false;
  }
  return true;
}

std::optional<std::string> BrowserWindowSurface::Command(std::string_view method,
                                                         std::string_view params) {
  if (!Running()) return std::nullopt;
  // Ids rise with each command and restart at 1 when Open starts a new browser.
  const int id = next_id_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" +
                        common::JsonString(method) + ",\"params\":" + std::string(params) + "}";
  // On the debugging pipe, each message ends with a NUL byte.
  message.push_back('\0');
  if (!browser_->WriteControl(message)) return std::nullopt;
  const std::string id_field = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    std::optional<std::string> answer = browser_->ReadControl('\0', options_.answer_timeout_ms);
    if (!answer) return std::nullopt;
    // Only an answer that begins with this id's prefix is taken. This depends on the answer
    // putting "id" first.
    if (answer->rfind(id_field, 0) != 0) continue;  // an event, or a late answer
    size_t result = answer->find("\"result\":");
    if (result == std::string::npos) return std::nullopt;  // an error answer
    // Skips the 9 characters of "result": and the closing brace. {"id":3,"result":{}} gives {}.
    return answer->substr(result + 9, answer->size() - result - 10);
  }
}

bool BrowserWindowSurface::Open(const std::string& address, const WindowRect& bounds) {
  // Closing first shuts down any browser left from an earlier Open.
  Close();
  platform::MakeFolder(options_.profile_folder, /*private_mode=*/true);
  std::vector<std::string> argv = {
      options_.browser,
      "--user-data-dir=" + options_.profile_folder,
      "--remote-debugging-pipe",
      "--no-first-run",
      "--no-default-browser-check",
      "--window-size=" + std::to_string(bounds.width) + "," + std::to_string(bounds.height),
      "--window-position=" + std::to_string(bounds.left) + "," + std::to_string(bounds.top),
  };
  argv.insert(argv.end(), options_.extra_arguments.begin(), options_.extra_arguments.end());
  // The --app address comes after the extra arguments.
  argv.push_back("--app=" + address);
  platform::ProcessOptions process;
  process.control_pipes = true;
  browser_ = platform::Process::Start(argv, process);
  if (!browser_) return false;
  next_id_ = 1;
  if (!FindWindow(address)) {
    // Closing here leaves no browser running after a failed Open.
    Close();
    return false;
  }
  return true;
}

// The page target showing `address` and the window that holds it.
bool BrowserWindowSurface::FindWindow(const std::string& address) {
  // The page target may need a moment to appear after the start.
  const std::string page = address.substr(0, address.find('?'));
  // 50 tries with 100 ms pauses give the page about five seconds to appear, plus the time the
  // commands take.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::optional<std::string> targets = Command("Target.getTargets");
    if (!targets) return false;
    for (size_t at = targets->find("\"targetId\":"); at != std::string::npos;
         at = targets->find("\"targetId\":", at + 1)) {
      // The first target of type page is taken.
      if (ValueAfter(*targets, "type", at) != "page") continue;
      target_id_ = ValueAfter(*targets, "targetId", at);
      std::optional<std::string> window = Command(
          "Browser.getWindowForTarget",
          common::JsonObject().Text("targetId", target_id_).Object());
      if (!window) return false;
      // A missing windowId becomes -1, so Open fails.
      window_id_ = Integer(ValueAfter(*window, "windowId"));
      return window_id_ >= 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool BrowserWindowSurface::SetWindowState(const char* state) {
  // Every window command needs the id that FindWindow found.
  if (window_id_ < 0) return false;
  return Command("Browser.setWindowBounds",
                 common::JsonObject()
                     .Number("windowId", window_id_)
                     .Raw("bounds", common::JsonObject().Text("windowState", state).Object())
                     .Object())
      .has_value();
}

bool BrowserWindowSurface::Show() {
  // Restores the window from minimized, then brings its page forward. The result of the activation
  // is not checked.
  if (!SetWindowState("normal")) return false;
  Command("Target.activateTarget", common::JsonObject().Text("targetId", target_id_).Object());
  return true;
}

bool BrowserWindowSurface::Minimize() { return SetWindowState("minimized"); }

bool BrowserWindowSurface::SetBounds(const WindowRect& bounds) {
  // Bounds apply only to a window in its normal state.
  if (!SetWindowState("normal")) return false;
  return Command("Browser.setWindowBounds",
                 common::JsonObject()
                     .Number("windowId", window_id_)
                     .Raw("bounds", common::JsonObject()
                                        .Number("left", bounds.left)
                                        .Number("top", bounds.top)
                                        .Number("width", bounds.width)
                                        .Number("height", bounds.height)
                                        .Object())
                     .Object())
      .has_value();
}

std::optional<WindowRect> BrowserWindowSurface::Bounds() {
  if (window_id_ < 0) return std::nullopt;
  std::optional<std::string> answer = Command(
      "Browser.getWindowBounds", common::JsonObject().Number("windowId", window_id_).Object());
  if (!answer) return std::nullopt;
  WindowRect rect;
  // Any missing field becomes -1.
  rect.left = static_cast<int>(Integer(ValueAfter(*answer, "left")));
  rect.top = static_cast<int>(Integer(ValueAfter(*answer, "top")));
  rect.width = static_cast<int>(Integer(ValueAfter(*answer, "width")));
  rect.height = static_cast<int>(Integer(ValueAfter(*answer, "height")));
  return rect;
}

SurfaceState BrowserWindowSurface::State() {
  if (!Running() || window_id_ < 0) return SurfaceState::kClosed;
  std::optional<std::string> answer = Command(
      "Browser.getWindowBounds", common::JsonObject().Number("windowId", window_id_).Object());
  if (!answer) return SurfaceState::kClosed;
  std::string state = ValueAfter(*answer, "windowState");
  if (state == "minimized") return SurfaceState::kMinimized;
  if (state == "fullscreen") return SurfaceState::kFullscreen;
  // Any other state, such as normal or maximized, counts as normal.
  return SurfaceState::kNormal;
}

void BrowserWindowSurface::Close() {
  if (Running()) {
    // Asks the browser to close and waits up to 3 s. If it is still running, it is sent a
    // terminate signal and given 2 s more.
    Command("Browser.close");
    if (!browser_->Wait(3000)) {
      browser_->Signal(platform::ProcessSignal::kTerminate);
      browser_->Wait(2000);
    }
  }
  browser_.reset();
  // -1 and an empty target id mark that there is no window, so window commands fail until the next
  // Open.
  window_id_ = -1;
  target_id_.clear();
}

}  // namespace ui
