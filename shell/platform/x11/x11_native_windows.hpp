#pragma once
// NativeWindows for X11: windows are XIDs, regions become the bounding and input shapes.
#include <memory>
#include <string>

#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

// Opens a connection of its own to the display (DISPLAY when display_name is empty); its calls may come
// from the loop thread and from executor threads alike. Open it after the toolkit has initialised X.
Result<std::unique_ptr<NativeWindows>> open_x11_native_windows(const std::string& display_name = {});

}  // namespace velarin
