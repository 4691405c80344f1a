/*
 * Formats the system clock as ISO 8601 UTC text with milliseconds, and reads such text back as
 * milliseconds since the epoch. Both directions go through the C++20 calendar types, so no local
 * time zone enters. Neither function keeps state between calls.
 */
#include "clock.hpp"

#include <chrono>
#include <cstdio>

namespace velarin {

std::string utc_now_iso() {
    using namespace std::chrono;
    // Floored once, so that the date and the time of day below come from the same instant.
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    // Insert the milliseconds before the final Z.
    std::string result(text);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03lld", static_cast<long long>(time.subseconds().count()));
    // size() - 1 is the position of the Z: "…07:08:09Z" with ".042" becomes "…07:08:09.042Z".
    result.insert(result.size() - 1, millis);
    return result;
}

std::optional<double> parse_utc_iso(std::string_view text) {
    using namespace std::chrono;
    // Reads exactly count digits; a sign, a space or the end of the text inside the field gives
    // nullopt.
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        if (at + count > text.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // 20 is the length without a fraction, so text[19] below can be read.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
    const auto h = digits(11, 2), mi = digits(14, 2), s = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (text[at] == '.') {
        ++at;
        double scale = 0.1;
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // Refuses a point without digits, and more than nine digits.
        if (at == start || at - start > 9) return std::nullopt;
    }
    // Z must be the last character. The length is compared first, because the digits may have run
    // to the end of the text.
    if (at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // date.ok() refuses days such as February 30; a leap second written as 60 is refused too.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const auto since_epoch = sys_days{date}.time_since_epoch() + hours{*h} + minutes{*mi} + seconds{*s};
    // Digits below the millisecond survive as a fraction: ".1234" adds 123.4.
    return static_cast<double>(duration_cast<milliseconds>(since_epoch).count()) + fraction * 1000.0;
}

}  // namespace velarin
