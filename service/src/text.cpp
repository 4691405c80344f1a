/*
 * Validates and counts UTF-8 and turns a request target into decoded path segments. path_segments
 * cuts the path first and then passes each piece through percent_decode and is_valid_utf8, so one
 * bad escape or byte refuses the whole path. Bad input is reported as false or nullopt.
 */
#include "text.hpp"

namespace velarin {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the UTF-8 sequence starting at text[i], 0 when it is not well formed.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte alone. After E0 it starts at A0, since a lower one
    // would spell a value that fits in two bytes; after F4 it ends at 8F, which stops at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise pass the end of a truncated
    // sequence.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx; counting the others gives one per character,
        // provided the text is valid UTF-8.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: for "%4", i + 2 is 2 and so is the size, which refuses it.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::vector<std::string>> path_segments(std::string_view target) {
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    std::vector<std::string> segments;
    std::size_t start = path.starts_with('/') ? 1 : 0;
    // Equality counts: in "/health/" start reaches 8, the size, and adds one last empty segment.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        // Decoding after the cut keeps an escaped slash inside its segment: "a%2Fb" becomes "a/b",
        // not two segments.
        auto decoded = percent_decode(path.substr(start, end - start));
        if (!decoded || !is_valid_utf8(*decoded)) return std::nullopt;
        segments.push_back(std::move(*decoded));
        start = end + 1;
    }
    // A trailing slash leaves an empty last segment; "/health/" is not "/health".
    return segments;
}

}  // namespace velarin
