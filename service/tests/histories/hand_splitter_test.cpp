#include <gtest/gtest.h>

#include "hand_splitter.hpp"

namespace velarin {
namespace {

std::vector<std::string> texts(std::string_view text, const SplitResult& split) {
    std::vector<std::string> hands;
    for (const HandChunk& chunk : split.hands) hands.emplace_back(text.substr(chunk.offset, chunk.size));
    return hands;
}

TEST(HandSplitter, CutsAtHeadersAndKeepsTheHandStillBeingWritten) {
    const std::string first = "PokerStars Hand #1: x\r\nSeat 1: a\r\n*** FLOP ***\r\n";
    const std::string second = "PokerStars Hand #2: x\r\nSeat 1: a\r\n";
    const std::string text = first + "\r\n\r\n" + second;
    const SplitResult split = split_hands(text);
    EXPECT_EQ(texts(text, split), std::vector<std::string>{first});
    EXPECT_EQ(split.consumed, first.size() + 4);
    EXPECT_EQ(split.consumed_lines, 5);
    EXPECT_EQ(split.hands[0].first_line, 1);

    // The same bytes as the last read of a file: the open hand is taken as it stands.
    const SplitResult last = split_hands(text, true);
    ASSERT_EQ(last.hands.size(), 2u);
    EXPECT_EQ(last.hands[1].first_line, 6);
    EXPECT_EQ(last.consumed, text.size());
}

TEST(HandSplitter, AHandIsCompleteOnceABlankLineOrTheNextHeaderFollows) {
    struct Case {
        std::string text;
        std::size_t hands;
    };
    const Case cases[] = {
        {"Winamax Poker - a\nSeat 1\n", 0},                                // no blank line yet
        {"Winamax Poker - a\nSeat 1\n\n", 1},                              // blank line
        {"Winamax Poker - a\nSeat 1\nWinamax Poker - b\nSeat", 1},         // next header, its line unfinished
        {"Winamax Poker - a\nSeat 1\n\nWinamax Poker - b\n\n", 2},         // both
        {"Full Tilt Poker Game #5: x\nSeat 1\n\n", 1},                     // another room: a hand, to be skipped
        {"*********** # 1 **************\nPokerStars Game #3: x\n\n", 1},  // converter's banner is no hand
        {"\n\n\n", 0},
        // cut in the middle of a line by the next hand: two hands, the first without its end
        {"PokerStars Hand #1: x\n*** RIVER *** [4d JPokerStars Hand #2: x\n*** SUMMARY ***\n\n", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(split_hands(c.text).hands.size(), c.hands) << c.text;
}

TEST(HandSplitter, TheLastHandIsCompleteOnceItsSummaryLineIsWritten) {
    struct Case {
        std::string text;
        std::size_t hands;
    };
    const Case cases[] = {
        {"PokerStars Hand #1: x\nSeat 1: a\n*** SUMMARY ***\nSeat 1: a folded\n", 1},
        {"PokerStars Hand #1: x\nSeat 1: a\n*** SUMMARY ***\nSeat 1: a fol", 0},  // last line unfinished
        {"PokerStars Hand #1: x\nSeat 1: a\n*** SUMM", 0},
        {"PokerStars Hand #1: x\nSeat 1: a\n*** FLOP ***\n", 0},  // no summary yet
    };
    for (const Case& c : cases) EXPECT_EQ(split_hands(c.text).hands.size(), c.hands) << c.text;
}

TEST(HandSplitter, ByteChunksOfAnySizeYieldTheSameHands) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "PokerStars Hand #" + std::to_string(i) + ": x\nSeat 1: a\nend\n\n\n";
    const std::size_t whole = split_hands(text).hands.size();
    for (std::size_t chunk = 1; chunk < 40; chunk += 3) {
        std::string buffer;
        std::size_t hands = 0;
        for (std::size_t at = 0; at < text.size(); at += chunk) {
            buffer += text.substr(at, chunk);
            const SplitResult split = split_hands(buffer);
            hands += split.hands.size();
            buffer.erase(0, split.consumed);
        }
        EXPECT_EQ(hands, whole) << chunk;
    }
    EXPECT_EQ(whole, 5u);
}

}  // namespace
}  // namespace velarin
