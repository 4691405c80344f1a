// Request targets: percent-decoding into segments, and the texts made of them for the log and refusals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text.hpp"

using namespace velarin;

namespace {

// Writes each byte, plain letters too, as '%' and two uppercase hex digits, so percent_decode must
// rebuild the whole text from escapes: byte 0xE9 splits into 14 and 9 and gives "%E9".
std::string encode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned char: where char is signed, 0xE9 would be negative and index before the
    // start of digits.
    for (const unsigned char c : text) {
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto segments = path_segments(text)) {
        for (const std::string& segment : *segments) {
            if (!is_valid_utf8(segment)) std::abort();
            // What is decoded comes back the same after encoding every byte.
            if (percent_decode(encode(segment)) != segment) std::abort();
            const std::string logged = escape_control(segment);
            for (std::size_t i = 0; i < logged.size(); ++i) {
                const auto c = static_cast<unsigned char>(logged[i]);
                if (c < 0x20 || c == 0x7f) std::abort();
                // U+0080 to U+009F, the second range of control characters, are the UTF-8 pairs C2
                // 80 to C2 9F; C2 A0 already passes.
                if (c == 0xc2 && i + 1 < logged.size() && static_cast<unsigned char>(logged[i + 1]) < 0xa0)
                    std::abort();
            }
            const std::string quoted = short_prefix(segment);
            // The limit is in code points, so the quoted text may hold more than 41 bytes.
            if (!is_valid_utf8(quoted) || count_code_points(quoted) > 41) std::abort();
        }
    }
    // The raw input is tried as well, even when path_segments gave nothing for it.
    escape_control(text);
    short_prefix(text);
    return 0;
}
