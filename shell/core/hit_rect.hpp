#pragma once
#include <cstdint>

namespace velarin {

// One interactive rectangle of an overlay window, physical pixels from its top-left corner.
struct HitRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Corner radius of what is drawn of the rectangle; clicks still take the whole rectangle.
    std::int32_t radius = 0;

    bool operator==(const HitRect&) const = default;
};

}  // namespace velarin
