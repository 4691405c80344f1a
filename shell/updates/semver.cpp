/*
 * Parses semantic versions strictly and orders them by precedence. Parsing peels the text from the
 * right: build metadata is checked and dropped, the pre-release is split into identifiers, and
 * three numbers must remain. Comparison relies on what parsing guarantees, above all that numeric
 * identifiers have no leading zeros, so a SemVer filled in by hand must keep to that as well.
 */
#include "semver.hpp"

#include <algorithm>
#include <limits>

namespace velarin {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// Accepts "0" and "10", but not "", "01" or a value beyond 64 bits.
std::optional<std::uint64_t> numeric(std::string_view text) {
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps: 1844674407370955161 may still take the
        // digit 5, which gives the maximum, but not 6.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Keeps empty parts, which lets callers reject them: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool valid_identifiers(std::string_view text, bool numbers_without_leading_zero) {
    for (auto part : split(text, '.')) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
        if (numbers_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
    }
    return true;
}

// Numeric identifiers are compared as text, so their length cannot overflow: "9" is below "10" by
// size, and "10" below "11" by characters.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // An empty list means a release, so 1.0.0 ranks above 1.0.0-rc.
    if (pre_release.empty() || other.pre_release.empty()) {
        if (pre_release.empty() == other.pre_release.empty()) return std::strong_ordering::equal;
        return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const auto shared = std::min(pre_release.size(), other.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
    }
    // With the shared identifiers equal, the longer list wins: rc.1 is above rc.
    return pre_release.size() <=> other.pre_release.size();
}

std::optional<SemVer> parse_semver(std::string_view text) {
    // The build part goes first because it may contain a dash: in 1.2.3+a-b the dash starts no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        if (!valid_identifiers(text.substr(plus + 1), false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    SemVer version;
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = numeric(core[i]);
        if (!value) return std::nullopt;
        *fields[i] = *value;
    }
    // Empty here means there was no dash; a dash with nothing after it has already failed as an
    // empty identifier.
    if (!pre.empty()) {
        for (auto part : split(pre, '.')) version.pre_release.emplace_back(part);
    }
    return version;
}

}  // namespace velarin
