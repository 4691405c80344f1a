#pragma once
// NativeWindows over user32 and gdi32: handles are HWNDs, regions are HRGNs.
#include <memory>

#include "native_windows.hpp"

namespace velarin {

// These functions accept calls from any thread.
std::unique_ptr<NativeWindows> make_win32_native_windows();

}  // namespace velarin
