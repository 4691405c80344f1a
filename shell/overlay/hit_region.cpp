/*
 * Checks hit rectangles, turns them into native regions and installs these on a window. The input
 * region is built from the rectangles as given, the drawn one from the horizontal bands that
 * rounded_bands cuts them into. Each region object belongs to this code until set_window_regions
 * succeeds, so every failure path deletes what exists by then. Rectangles must have passed
 * hit_rects_acceptable before installation, because later steps add edges in 32 bits unchecked.
 */
#include "hit_region.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velarin {

namespace {

// Adds in 64 bits, as the 32-bit sum could overflow before the comparison: start 2147483600 fits
// with length 47 but not with 48.
bool edge_fits(std::int32_t start, std::int32_t length) {
    return static_cast<std::int64_t>(start) + length <= std::numeric_limits<std::int32_t>::max();
}

bool side_acceptable(std::int32_t length) { return length >= 1 && length <= max_hit_rect_side; }

// How far row `row` (0 at the outline's edge) of a corner of radius `radius` starts inside the rectangle.
std::int32_t corner_inset(std::int32_t radius, std::int32_t row) {
    // Measures at the row's centre, hence the 0.5, and rounds up to the first pixel whose centre
    // is inside. For radius 4, row 0 has dy 3.5 and half chord 1.94, so 1.56 becomes inset 2; row
    // 1 gives 1 and row 2 gives 0.
    const double r = radius;
    const double dy = r - (row + 0.5);
    const double half_chord = std::sqrt(r * r - dy * dy);
    return std::max(0, static_cast<std::int32_t>(std::ceil(r - half_chord - 0.5)));
}

// A region made of the given rectangles, or 0 with the failure's text; none is left behind on failure.
Result<RegionHandle> region_of(NativeWindows& windows, std::span<const HitRect> rects) {
    // Starts from an empty region, so an empty list yields a valid region that covers nothing.
    const RegionHandle region = windows.create_rect_region(0, 0, 0, 0);
    if (region == 0) return fail("Impossible de créer la région native");
    for (const HitRect& rect : rects) {
        const RegionHandle part = windows.create_rect_region(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
        if (part == 0) {
            windows.delete_region(region);
            return fail("Impossible de créer une zone native");
        }
        const bool combined = windows.combine_region_or(region, part);
        // The union has been taken, so the part goes at once, whether or not combining worked.
        windows.delete_region(part);
        if (!combined) {
            windows.delete_region(region);
            return fail("Impossible de réunir les zones natives");
        }
    }
    return region;
}

}  // namespace

bool hit_rects_acceptable(std::span<const HitRect> rects) {
    if (rects.size() > max_hit_rects) return false;
    for (const HitRect& rect : rects) {
        if (!side_acceptable(rect.width) || !side_acceptable(rect.height)) return false;
        if (!edge_fits(rect.x, rect.width) || !edge_fits(rect.y, rect.height)) return false;
        if (rect.radius < 0 || rect.radius > max_hit_rect_radius) return false;
    }
    return true;
}

std::vector<HitRect> rounded_bands(const HitRect& rect) {
    // A 10 by 10 rectangle at 0,0 with radius 4 gives rows inset by 2 and 1, a full-width band of
    // height 6 from y 2, then the same two rows mirrored.
    const std::int32_t radius = std::min({rect.radius, rect.width / 2, rect.height / 2});
    std::vector<HitRect> top, bottom;
    std::int32_t row = 0;
    // insets only shrink towards the middle: the first full row ends the corners
    for (; row < radius; ++row) {
        const std::int32_t inset = corner_inset(radius, row);
        if (inset == 0) break;
        // Neighbouring rows with equal inset share a band, which saves region calls: at radius 8,
        // rows 3 and 4 both have inset 1. The bottom band grows upwards, so its y moves as well as
        // its height.
        if (!top.empty() && top.back().x == rect.x + inset) {
            ++top.back().height;
            --bottom.back().y;
            ++bottom.back().height;
            continue;
        }
        top.push_back({rect.x + inset, rect.y + row, rect.width - 2 * inset, 1});
        bottom.push_back({rect.x + inset, rect.y + rect.height - 1 - row, rect.width - 2 * inset, 1});
    }
    std::vector<HitRect> bands = std::move(top);
    if (rect.height > 2 * row) bands.push_back({rect.x, rect.y + row, rect.width, rect.height - 2 * row});
    // The bottom bands were collected from the edge inwards; reversing them lists all bands from
    // top to bottom.
    bands.insert(bands.end(), bottom.rbegin(), bottom.rend());
    return bands;
}

Result<void> install_hit_region(NativeWindows& windows, NativeHandle window, std::span<const HitRect> rects) {
    std::vector<HitRect> drawn_rects;
    for (const HitRect& rect : rects) {
        const std::vector<HitRect> bands = rounded_bands(rect);
        drawn_rects.insert(drawn_rects.end(), bands.begin(), bands.end());
    }
    const Result<RegionHandle> input = region_of(windows, rects);
    if (!input) return fail(input.error());
    const Result<RegionHandle> drawn = region_of(windows, drawn_rects);
    if (!drawn) {
        windows.delete_region(input.value());
        return fail(drawn.error());
    }
    // Success hands both regions to the system, so deleting them is right only on failure.
    if (!windows.set_window_regions(window, drawn.value(), input.value())) {
        windows.delete_region(drawn.value());
        windows.delete_region(input.value());
        return fail("Impossible d'appliquer la région native");
    }
    return {};
}

}  // namespace velarin
