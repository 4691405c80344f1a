// The pure rules: the two overlay-label forms, HitRect acceptance, rounded corners and title decoding.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "hit_region.hpp"
#include "overlay_label.hpp"

namespace velarin {
namespace {

// Each label carries the answer of both checks. In this table a label that passes the strict form
// also passes the prefix form.
struct LabelCase {
    std::string label;
    bool prefix_form;
    bool strict_form;
};

TEST(OverlayLabel, PrefixAndStrictForms) {
    // The strict form takes 1 to 2^63-1 with one optional plus sign: 9223372036854775807 passes
    // and the next number fails. Leading zeros do not count as overflow. The prefix form is
    // case-sensitive and accepts an empty remainder.
    const std::vector<LabelCase> cases = {
        {"overlay-12", true, true},
        {"overlay-+5", true, true},
        {"overlay-007", true, true},
        {"overlay-9223372036854775807", true, true},
        {"overlay-00000000000000000000000001", true, true},
        {"overlay-9223372036854775808", true, false},
        {"overlay-99999999999999999999", true, false},
        {"overlay-0", true, false},
        {"overlay--5", true, false},
        {"overlay-12a", true, false},
        {"overlay-+", true, false},
        {"overlay-++5", true, false},
        {"overlay- 5", true, false},
        {"overlay-", true, false},
        {"overlay-abc", true, false},
        {"Overlay-12", false, false},
        {"overlay", false, false},
        {"main", false, false},
        {"", false, false},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(has_overlay_prefix(c.label), c.prefix_form) << c.label;
        EXPECT_EQ(is_numbered_overlay_label(c.label), c.strict_form) << c.label;
    }
}

// One verdict stands for the whole list, so a single bad rectangle refuses its good neighbours
// too.
struct RectsCase {
    std::string name;
    std::vector<HitRect> rects;
    bool accepted;
};

TEST(HitRectAcceptance, Limits) {
    // These limits test x + width at the 32-bit edge: max - 10 + 10 is still max, while max - 7 +
    // 10 is 3 beyond it.
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    // A valid filler, so that in the 256 and 257 cases the count alone decides.
    const HitRect unit{0, 0, 1, 1};
    const std::vector<RectsCase> cases = {
        {"empty list", {}, true},
        {"256 rectangles", std::vector<HitRect>(256, unit), true},
        {"257 rectangles", std::vector<HitRect>(257, unit), false},
        {"width 0", {{0, 0, 0, 5}}, false},
        {"width 16384", {{0, 0, 16384, 5}}, true},
        {"width 16385", {{0, 0, 16385, 5}}, false},
        {"negative width", {{0, 0, -1, 5}}, false},
        {"height 0", {{0, 0, 5, 0}}, false},
        {"height 16385", {{0, 0, 5, 16385}}, false},
        {"negative x reaching into the window", {{-10, 0, 20, 5}}, true},
        {"right edge past 2^31-1", {{max - 7, 0, 10, 5}}, false},
        {"right edge exactly 2^31-1", {{max - 10, 0, 10, 5}}, true},
        {"bottom edge past 2^31-1", {{0, max - 7, 5, 10}}, false},
        {"most negative x", {{min, min, 16384, 16384}}, true},
        {"one bad among good ones", {unit, unit, {0, 0, 1, 0}, unit}, false},
        {"radius 64", {{0, 0, 5, 5, 64}}, true},
        {"radius 65", {{0, 0, 5, 5, 65}}, false},
        {"negative radius", {{0, 0, 5, 5, -1}}, false},
    };
    for (const RectsCase& c : cases) EXPECT_EQ(hit_rects_acceptable(c.rects), c.accepted) << c.name;
}

struct BandsCase {
    std::string name;
    HitRect rect;
    std::vector<HitRect> bands;
};

// A pixel is kept when its centre lies within the corner's circle. With radius 5 the top row's
// centre is 4.5 above the circle's centre, where the half-width is about 2.18. Pixel 2 is 2.5 away
// and cut, pixel 3 is 1.5 away and kept: 3 pixels go. Neighbouring rows with the same cut share
// one band.
TEST(RoundedBands, CornersFollowQuarterCircles) {
    const std::vector<BandsCase> cases = {
        {"square corners", {10, 20, 30, 40}, {{10, 20, 30, 40}}},
        {"radius 5: rows cut by 3, 1, 1, then whole",
         {10, 20, 20, 12, 5},
         {{13, 20, 14, 1}, {11, 21, 18, 2}, {10, 23, 20, 6}, {11, 29, 18, 2}, {13, 31, 14, 1}}},
        {"radius cut to half the shorter side", {0, 0, 6, 40, 10}, {{1, 0, 4, 1}, {0, 1, 6, 38}, {1, 39, 4, 1}}},
        {"radius 1 cuts no pixel centre", {0, 0, 2, 2, 1}, {{0, 0, 2, 2}}},
        {"a round 4x4 keeps no full middle row", {0, 0, 4, 4, 2}, {{1, 0, 2, 1}, {0, 1, 4, 2}, {1, 3, 2, 1}}},
    };
    // The comparison is exact and ordered: the same pixels split into other bands, or listed
    // bottom to top, would fail.
    for (const BandsCase& c : cases) EXPECT_EQ(rounded_bands(c.rect), c.bands) << c.name;
}

}  // namespace
}  // namespace velarin
