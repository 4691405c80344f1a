#pragma once
// The overlay's hit region: the union of its interactive rectangles takes the pointer, and the same rectangles
// with their corners rounded are what shows of the window.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hit_rect.hpp"
#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

inline constexpr std::size_t max_hit_rects = 256;
inline constexpr std::int32_t max_hit_rect_side = 16384;
inline constexpr std::int32_t max_hit_rect_radius = 64;

// At most 256 rectangles, sides 1..16384, right and bottom edges within signed 32 bits, radius 0..64.
bool hit_rects_acceptable(std::span<const HitRect> rects);

// The rectangle as drawn, in bands: a pixel belongs when its centre lies inside the outline whose corners are
// quarter circles of the radius (cut to half the shorter side, as a stylesheet does).
std::vector<HitRect> rounded_bands(const HitRect& rect);

// Builds both regions from scratch and installs them. On failure the previous regions stay and no region
// object is left behind.
Result<void> install_hit_region(NativeWindows& windows, NativeHandle window, std::span<const HitRect> rects);

}  // namespace velarin
