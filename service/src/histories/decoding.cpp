/*
 * Turns raw history bytes into UTF-8. The whole text is tested first and copied as it is when
 * valid; otherwise each byte is mapped to one code point and encoded again, so the two encodings
 * are not mixed within a text.
 */
#include "decoding.hpp"

#include <cstdint>

#include "text.hpp"

namespace velarin {

namespace {

// Windows-1252 0x80..0x9F; 0 for the five bytes it leaves undefined (read as U+FFFD).
constexpr std::uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                             0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Handles code points up to U+FFFF, enough here since the largest one passed is U+FFFD. For
// example, U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace

std::string decode_history_text(std::string_view bytes) {
    // Dropped before the check, because the mark is itself valid UTF-8 and would stay in the text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            const std::uint16_t mapped = kHighControls[byte - 0x80];
            append_utf8(out, mapped ? mapped : 0xFFFD);
        } else {
            // From 0xA0 up, a Windows-1252 byte equals its Unicode code point.
            append_utf8(out, byte);
        }
    }
    return out;
}

}  // namespace velarin
