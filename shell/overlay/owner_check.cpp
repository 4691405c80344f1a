/*
 * Turns a reported handle and title into a window handle, rejecting bad arguments before any
 * window is queried.
 */
#include "owner_check.hpp"

namespace velarin {

Result<NativeHandle> check_owner_window(NativeWindows& windows, std::int64_t handle,
                                        const std::string& expected_title) {
    if (handle <= 0 || expected_title.empty()) return fail("Handle de table invalide");
    const NativeHandle window = handle;
    if (!windows.is_window(window) || !windows.is_visible(window) || windows.is_iconic(window))
        return fail("La fenêtre de table n'est plus visible");

    // A live, visible handle does not prove identity, so the title must match exactly.
    if (windows.window_text(window) != expected_title) return fail("La fenêtre de table a changé");
    return window;
}

}  // namespace velarin
