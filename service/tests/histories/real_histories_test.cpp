// Every file of the real histories beside the checkout: each hand is read or skipped with a reason, none lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "decoding.hpp"
#include "hand_splitter.hpp"
#include "hand_statistics.hpp"
#include "history_parser.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RealHistories, EveryHandIsReadOrSkippedWithAReason) {
    const fs::path folder = VELARIN_HANDS_FOLDER;
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real histories at " << folder << ": skipped";
    struct Tally {
        int files = 0, imported = 0, skipped = 0, waiting = 0;
        std::map<std::string, int> reasons;
    };
    std::map<std::string, Tally> rooms;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        const std::string room_folder = fs::relative(entry.path(), folder).begin()->string();
        const Room room = room_folder == "winamax" ? Room::winamax : Room::pokerstars;
        Tally& tally = rooms[room_folder];
        ++tally.files;
        const std::string bytes = read_bytes(entry.path());
        const SplitResult split = split_hands(bytes);
        for (const HandChunk& chunk : split.hands) {
            const std::string text = decode_history_text(std::string_view(bytes).substr(chunk.offset, chunk.size));
            const ParseOutcome outcome = parse_hand(room, text);
            if (const auto* skipped = std::get_if<HandSkipped>(&outcome)) {
                EXPECT_FALSE(skipped->reason.empty()) << entry.path() << ":" << chunk.first_line;
                ++tally.skipped;
                ++tally.reasons[skipped->reason];
            } else {
                const Hand& hand = std::get<Hand>(outcome);
                const std::string where = entry.path().string() + ":" + std::to_string(chunk.first_line);
                EXPECT_FALSE(hand.hand_id.empty()) << where;
                EXPECT_GT(hand.big_blind, 0) << where;
                // Money only moves around the table: the players won what they put in, less the rake (a
                // cash-out is paid by the room, from outside the pot). This catches amounts read wrong.
                const bool cash_out = text.find("cashed out the hand") != std::string::npos;
                double net = 0;
                double pot = 0;
                for (std::size_t p = 0; p < hand.players.size(); ++p) {
                    net += hand.players[p].collected - invested(hand, p);
                    pot += invested(hand, p);
                }
                if (!cash_out) {
                    EXPECT_LE(net, 1e-3 * pot) << where;  // some histories round what was won
                    EXPECT_GE(net, -0.1 * pot - 1e-6) << where;
                }
                // Each hand gives at most one occasion per statistic, and an action only at an occasion.
                for (const PlayerHandCounts& counts : hand_statistics(hand)) {
                    for (std::size_t i = 0; i < kStatisticCount; ++i) {
                        if (i == kAf || i == kBb100) continue;
                        EXPECT_LE(counts.counts[i].denominator, 1) << where << " " << kStatistics[i].id;
                        EXPECT_LE(counts.counts[i].numerator, counts.counts[i].denominator)
                            << where << " " << kStatistics[i].id;
                    }
                }
                ++tally.imported;
            }
        }
        // What is left is a hand cut before its summary: it waits, as a hand the client is still writing.
        if (!split_hands(std::string_view(bytes).substr(split.consumed), true).hands.empty()) {
            ++tally.waiting;
        }
    }
    for (const auto& [room, tally] : rooms) {
        std::cout << room << ": " << tally.files << " files, " << tally.imported << " hands read, " << tally.skipped
                  << " skipped, " << tally.waiting << " files ending in a hand without its summary\n";
        for (const auto& [reason, count] : tally.reasons) std::cout << "  skipped " << count << ": " << reason << "\n";
        EXPECT_GT(tally.imported, 5 * tally.skipped) << room;
    }
    EXPECT_EQ(rooms.size(), 2u);
}

}  // namespace
}  // namespace velarin
