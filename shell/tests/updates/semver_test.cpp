// Semantic versions: what parses, and the order that decides whether a release is newer.
#include <gtest/gtest.h>

#include "semver.hpp"

namespace velarin {
namespace {

TEST(SemVer, ParsesOnlyWholeValidVersions) {
    for (const char* valid :
         {"0.1.1", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92", "1.0.0-x-y-z.--",
          "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_semver(valid).has_value()) << valid;
    }
    for (const char* invalid :
         {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01",
          "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-é", "1.2.-3", "18446744073709551616.0.0", "1.2.3/../x"}) {
        EXPECT_FALSE(parse_semver(invalid).has_value()) << invalid;
    }
    // a leading zero is allowed in build metadata, not in a numeric pre-release identifier
    EXPECT_TRUE(parse_semver("1.2.3+001").has_value());
}

TEST(SemVer, PrecedenceFollowsTheRules) {
    // each is lower than the next
    const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0",      "1.0.1",        "1.1.0",         "1.10.0",
                               "2.0.0-0",    "2.0.0-1",      "2.0.0-a",       "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto lower = parse_semver(ascending[i]);
        auto higher = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemVer, BuildMetadataNeverCounts) {
    EXPECT_EQ(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b"));
    EXPECT_EQ(*parse_semver("1.0.0-rc.1+x"), *parse_semver("1.0.0-rc.1"));
    EXPECT_LT(*parse_semver("1.0.0-rc.1+999"), *parse_semver("1.0.0"));
}

}  // namespace
}  // namespace velarin
