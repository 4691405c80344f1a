#pragma once
// The window functions the overlay commands need, shaped after the Win32 calls they stand for.
// Adapters: X11 (Linux), Win32, and a fake for injected failures in tests.
#include <cstdint>
#include <optional>
#include <string>

namespace velarin {

using NativeHandle = std::int64_t;    // a native window handle; 0 means none
using RegionHandle = std::uintptr_t;  // an opaque region object; 0 means creation failed

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class NativeWindows {
public:
    virtual ~NativeWindows() = default;

    virtual bool is_window(NativeHandle window) = 0;
    virtual bool is_visible(NativeHandle window) = 0;
    virtual bool is_iconic(NativeHandle window) = 0;
    // The title in UTF-8, empty when there is none or it cannot be read. Win32 reads at most 1023 UTF-16 units, so
    // a longer title arrives cut (an unpaired surrogate at the cut becomes U+FFFD).
    virtual std::string window_text(NativeHandle window) = 0;

    // Rectangle regions in window coordinates, right and bottom edges excluded.
    virtual RegionHandle create_rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                            std::int32_t bottom) = 0;
    // target = target ∪ other; false when the union failed.
    virtual bool combine_region_or(RegionHandle target, RegionHandle other) = 0;
    // Installs what of the window is drawn and what of it takes the pointer. On success the system owns both
    // regions; on failure the caller still does.
    virtual bool set_window_regions(NativeHandle window, RegionHandle drawn, RegionHandle input) = 0;
    virtual void delete_region(RegionHandle region) = 0;

    virtual NativeHandle foreground_window() = 0;
    virtual NativeHandle owner(NativeHandle window) = 0;
    virtual bool set_foreground(NativeHandle window) = 0;

    // nullopt when the position cannot be read; last_error_text() then describes why.
    virtual std::optional<Point> cursor_position() = 0;
    virtual NativeHandle window_from_point(Point point) = 0;
    virtual NativeHandle root_ancestor(NativeHandle window) = 0;
    virtual std::string last_error_text() = 0;
};

}  // namespace velarin
