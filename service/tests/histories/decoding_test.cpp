/*
 * Checks that history bytes in UTF-8 or Windows-1252 come out as the same UTF-8 text.
 */
#include <gtest/gtest.h>

#include "decoding.hpp"

namespace velarin {
namespace {

TEST(Decoding, KeepsUtf8DropsItsByteOrderMarkAndReadsOtherBytesAsWindows1252) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // A lone \xEB followed by a space is not valid UTF-8, which sends the third text to
    // Windows-1252. \xEF\xBF\xBD is the replacement character U+FFFD.
    const Case cases[] = {
        {"Seat 1: Zo\xC3\xAB (10\xE2\x82\xAC)", "Seat 1: Zo\xC3\xAB (10\xE2\x82\xAC)"},
        {"\xEF\xBB\xBFWinamax Poker", "Winamax Poker"},
        // Windows-1252: ë, € (0x80), ’ (0x92) and an undefined byte (0x81)
        {"Zo\xEB 10\x80 l\x92"
         "as \x81",
         "Zo\xC3\xAB 10\xE2\x82\xAC l\xE2\x80\x99"
         "as \xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_history_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace velarin
