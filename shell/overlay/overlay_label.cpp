/*
 * Recognises overlay windows purely from the text of a label; the numbered test builds on the
 * prefix test and then vets what follows.
 */
#include "overlay_label.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace velarin {

bool has_overlay_prefix(std::string_view label) { return label.starts_with(overlay_label_prefix); }

bool is_numbered_overlay_label(std::string_view label) {
    if (!has_overlay_prefix(label)) return false;
    std::string_view number = label.substr(overlay_label_prefix.size());
    if (number.starts_with('+')) number.remove_prefix(1);
    // from_chars alone would accept a leading '-' for signed types and stop at the first non-digit.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return false;
    // Digits too large for 64 bits have already failed in from_chars. Zero is refused here, while
    // leading zeros pass: "overlay-+007" counts as 7.
    return value >= 1 && value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

}  // namespace velarin
