#pragma once
// The four overlay commands, written once over the WindowShell and NativeWindows seams.
#include <cstdint>
#include <string>
#include <vector>

#include "hit_rect.hpp"
#include "native_windows.hpp"
#include "result.hpp"
#include "window_shell.hpp"

namespace velarin {

struct CreateOverlayRequest {
    std::string label;
    std::int64_t owner_handle = 0;
    std::string owner_title;
    std::string title;
};

// Runs on an executor thread; window creation and destruction are posted to the loop thread and awaited.
Result<void> create_table_overlay(WindowShell& shell, NativeWindows& windows, const CreateOverlayRequest& request);

// These three run on the loop thread, for the calling window's label.
Result<void> set_overlay_regions(WindowShell& shell, NativeWindows& windows, const std::string& caller,
                                 const std::vector<HitRect>& rects);
Result<void> set_overlay_editing(WindowShell& shell, NativeWindows& windows, const std::string& caller, bool editing);
Result<bool> overlay_at_cursor(WindowShell& shell, NativeWindows& windows, const std::string& caller);

}  // namespace velarin
