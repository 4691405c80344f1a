#pragma once
// The window finder of Windows: every top-level window once, then again whenever a window event says one was
// made, shown, hidden, moved, retitled or destroyed.
#include <functional>
#include <string>
#include <vector>

#include "stop_signal.hpp"
#include "window_finder.hpp"

namespace velarin {

// Visible titled top-level windows of the desktop, sorted by handle: client area in physical pixels (the calling
// thread must be per-monitor DPI aware), executable name from the window's process.
std::vector<FoundWindow> list_win32_windows();

// Follows the windows until `stop`, from window-event hooks on a thread of its own with a message loop.
void follow_win32_windows(const std::string& display, const std::function<void(std::vector<FoundWindow>)>& publish,
                          StopSignal& stop);

}  // namespace velarin
