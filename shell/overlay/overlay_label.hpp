#pragma once
// The two ways an overlay command recognises that its caller is an overlay window, by label.
#include <string_view>

namespace velarin {

inline constexpr std::string_view overlay_label_prefix = "overlay-";

// At least the prefix; whatever follows it.
bool has_overlay_prefix(std::string_view label);

// The prefix, an optional "+", then decimal digits whose value lies in 1..2^63-1.
bool is_numbered_overlay_label(std::string_view label);

}  // namespace velarin
