#pragma once
// The window finder of an X display. It asks the X server about every window once, then only about the windows
// its events say have changed.
#include <memory>
#include <string>

#include "window_finder.hpp"

namespace velarin {

// Null when no display is set or it cannot be reached. `wake` is a descriptor that becomes readable when the
// service stops: it ends a wait in next().
std::unique_ptr<WindowFinder> connect_x11_window_finder(const std::string& display, int wake);

}  // namespace velarin
