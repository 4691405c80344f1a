/*
 * Wraps user32 and gdi32 calls on windows, regions and the cursor behind the NativeWindows
 * interface. Handles cross that interface as plain values and are cast back to HWND or HRGN at
 * each call, so the object holds no state. A region runs from create_rect_region through
 * combine_region_or to set_window_regions, which takes it over on success, or to delete_region.
 * cursor_position stores the text of its failure per thread, so last_error_text has to be called
 * on the same thread.
 */
#include "win32_native_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "win32_text.hpp"

namespace velarin {

namespace {

HWND as_hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }
NativeHandle as_handle(HWND window) { return static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(window)); }
HRGN as_hrgn(RegionHandle region) { return reinterpret_cast<HRGN>(region); }

// GetLastError is per thread, and so is the text that explains a failed call.
thread_local std::string last_error;

class Win32NativeWindows final : public NativeWindows {
public:
    bool is_window(NativeHandle window) override { return IsWindow(as_hwnd(window)) != FALSE; }
    bool is_visible(NativeHandle window) override { return IsWindowVisible(as_hwnd(window)) != FALSE; }
    bool is_iconic(NativeHandle window) override { return IsIconic(as_hwnd(window)) != FALSE; }

    std::string window_text(NativeHandle window) override {
        std::array<wchar_t, 1024> buffer{};  // at most 1023 units are read: a longer title arrives cut
        const int read = GetWindowTextW(as_hwnd(window), buffer.data(), static_cast<int>(buffer.size()));
        // Zero stands for an empty title as well as a failed call, so the caller cannot tell the
        // two apart.
        if (read <= 0) return {};
        const auto length = std::min(static_cast<std::size_t>(read), buffer.size() - 1);
        return to_utf8(std::wstring_view(buffer.data(), length));
    }

    RegionHandle create_rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom) override {
        return reinterpret_cast<RegionHandle>(CreateRectRgn(left, top, right, bottom));
    }

    bool combine_region_or(RegionHandle target, RegionHandle other) override {
        // The union is written back into target, while other is only read and stays with the
        // caller. An empty result is still a success, because ERROR alone counts as failure.
        return CombineRgn(as_hrgn(target), as_hrgn(target), as_hrgn(other), RGN_OR) != ERROR;
    }

    // The desktop composes every window, so the rounded corners already show what lies beneath: the window region
    // is the input one, and the drawn one is not needed.
    bool set_window_regions(NativeHandle window, RegionHandle drawn, RegionHandle input) override {
        // After a success the system owns input and drawn is deleted, so the caller must drop
        // both. After a failure neither has been touched and the caller still has to delete them.
        if (SetWindowRgn(as_hwnd(window), as_hrgn(input), TRUE) == 0) return false;
        DeleteObject(as_hrgn(drawn));
        return true;
    }

    void delete_region(RegionHandle region) override { DeleteObject(as_hrgn(region)); }

    NativeHandle foreground_window() override { return as_handle(GetForegroundWindow()); }
    NativeHandle owner(NativeHandle window) override { return as_handle(GetWindow(as_hwnd(window), GW_OWNER)); }
    bool set_foreground(NativeHandle window) override { return SetForegroundWindow(as_hwnd(window)) != FALSE; }

    std::optional<Point> cursor_position() override {
        POINT point{};
        if (!GetCursorPos(&point)) {
            last_error = windows_error_text(GetLastError());
            return std::nullopt;
        }
        return Point{point.x, point.y};
    }

    NativeHandle window_from_point(Point point) override { return as_handle(WindowFromPoint(POINT{point.x, point.y})); }
    NativeHandle root_ancestor(NativeHandle window) override {
        // GA_ROOT climbs parents and ignores owners, so an owned popup is its own root.
        return as_handle(GetAncestor(as_hwnd(window), GA_ROOT));
    }
    std::string last_error_text() override { return last_error; }
};

}  // namespace

std::unique_ptr<NativeWindows> make_win32_native_windows() { return std::make_unique<Win32NativeWindows>(); }

}  // namespace velarin
