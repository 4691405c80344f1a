#include "echoed.hpp"

namespace velarin {

std::string echoed(std::string_view input, std::size_t limit) {
    if (input.size() <= limit) return std::string(input);
    std::size_t end = limit;
    // never cut inside a character: step back over at most three continuation bytes (10xxxxxx)
    for (int stepped = 0; stepped < 3 && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80; ++stepped) --end;
    return std::string(input.substr(0, end)) + "…";
}

}  // namespace velarin
