#pragma once
// The overlay's hit region: the union of its interactive rectangles, installed as the native window region.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hit_rect.hpp"
#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

inline constexpr std::size_t max_hit_rects = 256;
inline constexpr std::int32_t max_hit_rect_side = 16384;

// At most 256 rectangles, sides 1..16384, right and bottom edges within signed 32 bits.
bool hit_rects_acceptable(std::span<const HitRect> rects);

// Builds the region from scratch and installs it. On failure the previous region stays and no region
// object is left behind.
Result<void> install_hit_region(NativeWindows& windows, NativeHandle window, std::span<const HitRect> rects);

}  // namespace velarin
