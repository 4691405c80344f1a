/*
 * Checks the text and clock helpers on good and malformed input: splitting and decoding request
 * paths, validating and counting UTF-8, and parsing UTC times.
 */
#include <gtest/gtest.h>

#include "clock.hpp"
#include "text.hpp"

namespace velarin {
namespace {

TEST(PathSegments, DecodesEachSegmentOnItsOwn) {
    struct Case {
        const char* target;
        std::optional<std::vector<std::string>> segments;
    };
    // Splitting comes before decoding, so "a%2Fb" stays one segment, "a/b". A plus sign is kept as
    // it is, the query is cut off, and one bad escape refuses the whole path.
    const Case cases[] = {
        {"/health", std::vector<std::string>{"health"}},
        {"/players/a%2Fb%20%C3%A9/note?x=1", std::vector<std::string>{"players", "a/b é", "note"}},
        {"/hands/wm%3AT1%3A100/favorite", std::vector<std::string>{"hands", "wm:T1:100", "favorite"}},
        {"/players/a+b/note", std::vector<std::string>{"players", "a+b", "note"}},
        {"/health/", std::vector<std::string>{"health", ""}},
        {"/players/%zz/note", std::nullopt},
        {"/players/%4/note", std::nullopt},
        {"/players/%/note", std::nullopt},
        {"/players/%FF/note", std::nullopt},  // not UTF-8 once decoded
    };
    for (const Case& c : cases) EXPECT_EQ(path_segments(c.target), c.segments) << c.target;
}

TEST(Utf8, RejectsMalformedSequencesAndCountsCodePoints) {
    EXPECT_TRUE(is_valid_utf8("é😀 plain"));
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        // PrintToString escapes the bytes, which could not be shown as text.
        EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
    }
    // Seven bytes (2 + 4 + 1) but three code points.
    EXPECT_EQ(count_code_points("é😀a"), 3u);
}

TEST(UtcTimes, ParsesTheWebFormOnly) {
    // The result is in milliseconds since 1970: 1.250 s is 1250.
    EXPECT_EQ(parse_utc_iso("1970-01-01T00:00:01.250Z"), 1250.0);
    EXPECT_EQ(parse_utc_iso("2026-12-13T08:00:00Z"), parse_utc_iso("2026-12-13T08:00:00.000Z"));
    // Each of these breaks one rule: the T, the final Z, a date that exists, no offset, an hour
    // below 24.
    for (const char* bad : {"2026-12-13 08:00:00.000Z", "2026-12-13T08:00:00.000", "2026-02-30T08:00:00.000Z",
                            "2026-12-13T08:00:00.000+01:00", "yesterday", "2026-12-13T24:00:00.000Z"}) {
        EXPECT_FALSE(parse_utc_iso(bad)) << bad;
    }
    // The service's own clock text must be readable by its own parser.
    EXPECT_TRUE(parse_utc_iso(utc_now_iso()));
}

}  // namespace
}  // namespace velarin
