#include "hit_region.hpp"

#include <cstdint>
#include <limits>

namespace velarin {

namespace {

bool edge_fits(std::int32_t start, std::int32_t length) {
    return static_cast<std::int64_t>(start) + length <= std::numeric_limits<std::int32_t>::max();
}

bool side_acceptable(std::int32_t length) { return length >= 1 && length <= max_hit_rect_side; }

}  // namespace

bool hit_rects_acceptable(std::span<const HitRect> rects) {
    if (rects.size() > max_hit_rects) return false;
    for (const HitRect& rect : rects) {
        if (!side_acceptable(rect.width) || !side_acceptable(rect.height)) return false;
        if (!edge_fits(rect.x, rect.width) || !edge_fits(rect.y, rect.height)) return false;
    }
    return true;
}

Result<void> install_hit_region(NativeWindows& windows, NativeHandle window, std::span<const HitRect> rects) {
    const RegionHandle region = windows.create_rect_region(0, 0, 0, 0);
    if (region == 0) return fail("Impossible de créer la région native");
    for (const HitRect& rect : rects) {
        const RegionHandle part = windows.create_rect_region(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
        if (part == 0) {
            windows.delete_region(region);
            return fail("Impossible de créer une zone native");
        }
        const bool combined = windows.combine_region_or(region, part);
        windows.delete_region(part);
        if (!combined) {
            windows.delete_region(region);
            return fail("Impossible de réunir les zones natives");
        }
    }
    if (!windows.set_window_region(window, region)) {
        windows.delete_region(region);
        return fail("Impossible d'appliquer la région native");
    }
    return {};
}

}  // namespace velarin
