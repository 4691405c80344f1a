/*
 * Checks the text and time helpers with tables of inputs and expected results, needing no running
 * service. Accepted and refused forms stand side by side, so loosening or tightening a rule shows
 * up as one named case.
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
    // A plus sign stays a plus, since it stands for a space in form data but not in a path.
    // Nullopt covers bad digits, missing digits and bytes that are not UTF-8.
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
    // In order: a sequence cut short, an overlong slash, the surrogate U+D800, U+110000 just past
    // the last code point, a byte that cannot start a sequence, and a stray continuation byte.
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
    }
    // Seven bytes, 2 + 4 + 1, make three code points.
    EXPECT_EQ(count_code_points("é😀a"), 3u);
}

TEST(Utf8, FindsEscapedSurrogatesWithoutTheirPair) {
    struct Case {
        std::string json;
        bool lone;
    };
    // Raw strings keep the backslashes, so the function sees the escapes as JSON text and not the
    // characters they stand for.
    const std::vector<Case> cases = {
        {R"({"text":"\ud83c\udca1"})", false},  // a pair
        {R"({"text":"\uD83C\uDCA1"})", false},  // upper-case digits
        {R"({"text":"\ud83c"})", true},         // high at the end
        {R"({"text":"\ud83cx"})", true},        // high before a plain character
        {R"({"text":"\ud83c\u0041"})", true},   // high before another escape
        {R"({"text":"\udca1\ud83c"})", true},   // low first
        {R"({"text":"\\ud800"})", false},       // an escaped backslash, then plain text
        {R"({"text":"\u00e9 \n"})", false},    {R"({"text":"\ud83c\udca1)", false},  // cut after a pair
    };
    for (const Case& c : cases) EXPECT_EQ(escapes_lone_surrogate(c.json), c.lone) << c.json;
}

TEST(UtcTimes, ParsesTheWebFormOnly) {
    // The result is in milliseconds since the epoch: 1.25 s gives 1250.
    EXPECT_EQ(parse_utc_iso("1970-01-01T00:00:01.250Z"), 1250.0);
    EXPECT_EQ(parse_utc_iso("2026-12-13T08:00:00Z"), parse_utc_iso("2026-12-13T08:00:00.000Z"));
    // Besides wrong layouts, this refuses well-formed times that do not exist, such as 30 February
    // and hour 24.
    for (const char* bad : {"2026-12-13 08:00:00.000Z", "2026-12-13T08:00:00.000", "2026-02-30T08:00:00.000Z",
                            "2026-12-13T08:00:00.000+01:00", "yesterday", "2026-12-13T24:00:00.000Z"}) {
        EXPECT_FALSE(parse_utc_iso(bad)) << bad;
    }
    // The clock's own output must be readable by its parser.
    EXPECT_TRUE(parse_utc_iso(utc_now_iso()));
}

}  // namespace
}  // namespace velarin
