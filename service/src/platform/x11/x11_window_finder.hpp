#pragma once
// The window finder of an X display. It asks the X server about every window once, then only about the windows
// its events say have changed.
#include <functional>
#include <memory>
#include <string>

#include "stop_signal.hpp"
#include "window_finder.hpp"

namespace velarin {

// Null when no display is set or it cannot be reached. `wake` is a descriptor that becomes readable when the
// service stops: it ends a wait in next().
std::unique_ptr<WindowFinder> connect_x11_window_finder(const std::string& display, int wake);

// Follows the windows of the display until `stop`; without a display there are simply no windows to find, and
// a display that went away is looked for again every second.
void follow_x11_windows(const std::string& display, const std::function<void(std::vector<FoundWindow>)>& publish,
                        StopSignal& stop);

}  // namespace velarin
