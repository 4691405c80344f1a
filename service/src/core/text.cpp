/*
 * Checks and rewrites text by walking its bytes, with no state kept between calls. A request
 * target is cut into raw segments first, then each one is percent-decoded and checked as UTF-8.
 * The functions for logs and refusals work on bytes too, but recognise UTF-8 sequences so that
 * characters are not split.
 */
#include "text.hpp"

#include <utf8.h>

namespace velarin {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return utf8::is_valid(text); }

std::size_t count_code_points(std::string_view text) {
    // utf8::distance throws on invalid UTF-8, so the text must have been checked before.
    return static_cast<std::size_t>(utf8::distance(text.begin(), text.end()));
}

bool escapes_lone_surrogate(std::string_view json_text) {
    const auto escaped_unit = [&](std::size_t i) -> std::optional<unsigned> {
        if (i + 6 > json_text.size() || json_text[i] != '\\' || json_text[i + 1] != 'u') return std::nullopt;
        unsigned unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int digit = hex_value(json_text[k]);
            if (digit < 0) return std::nullopt;
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return unit;
    };
    for (std::size_t i = 0; i < json_text.size(); ++i) {
        if (json_text[i] != '\\') continue;
        const auto unit = escaped_unit(i);
        if (!unit) {
            ++i;  // another escape: skip the escaped character
            continue;
        }
        // A low half met here has no high half before it, since a proper pair is consumed whole
        // below.
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) return true;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            const auto low = escaped_unit(i + 6);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return true;
            // A pair takes 12 characters: 6 here, 5 below and 1 from the loop.
            i += 6;
        }
        i += 5;
    }
    return false;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: "%4" at the end is refused.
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
    // The query and the fragment are cut off before decoding, so an escaped %3F stays part of its
    // segment.
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    std::vector<std::string> segments;
    std::size_t start = path.starts_with('/') ? 1 : 0;
    // With <= rather than <, an empty remainder still yields a segment: "/" gives one empty
    // segment.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        auto decoded = percent_decode(path.substr(start, end - start));
        // Decoding comes after the split, so %2F becomes a slash inside a segment and does not
        // separate two.
        if (!decoded || !is_valid_utf8(*decoded)) return std::nullopt;
        segments.push_back(std::move(*decoded));
        start = end + 1;
    }
    // A trailing slash leaves an empty last segment; "/health/" is not "/health".
    return segments;
}

std::string escape_control(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += digits[code >> 4];
            out += digits[code & 15];
        } else if (c < 0x20 || c == 0x7F || c == '\\') {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string short_prefix(std::string_view text) {
    constexpr std::size_t kKept = 40;
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size() && kept < kKept; ++kept) {
        ++end;  // past the lead byte, then past its continuation bytes
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    // Reaching the end means nothing was cut, so a text of exactly 40 code points gets no
    // ellipsis.
    if (end >= text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "…";
}

}  // namespace velarin
