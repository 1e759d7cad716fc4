// SPDX-License-Identifier: MIT
#include "ui/window/window_surface.h"

#include "platform/process.h"

namespace ui {

bool BrowserTabSurface::Open(const std::string& address, const WindowRect&) {
  // Without the desktop nothing is opened, and a failed reopen marks the surface closed again.
  opened_ = open_with_desktop_ && platform::OpenAddressWithDesktop(address);
  return opened_;
}

}  // namespace ui
