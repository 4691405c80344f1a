#pragma once
// Refusals name what the page sent; a page can send a name of any length, so only its start is echoed.
#include <cstddef>
#include <string>
#include <string_view>

namespace velarin {

inline constexpr std::size_t echo_limit = 64;  // bytes

// The input when it is short, else its first bytes up to a whole UTF-8 character and "…".
std::string echoed(std::string_view input, std::size_t limit = echo_limit);

}  // namespace velarin
