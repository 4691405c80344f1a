// Every file of the real histories beside the checkout: each hand is read or skipped with a reason, none lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "decoding.hpp"
#include "hand_splitter.hpp"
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
            const ParseOutcome outcome =
                parse_hand(room, decode_history_text(std::string_view(bytes).substr(chunk.offset, chunk.size)));
            if (const auto* skipped = std::get_if<HandSkipped>(&outcome)) {
                EXPECT_FALSE(skipped->reason.empty()) << entry.path() << ":" << chunk.first_line;
                ++tally.skipped;
                ++tally.reasons[skipped->reason];
            } else {
                const Hand& hand = std::get<Hand>(outcome);
                EXPECT_FALSE(hand.hand_id.empty()) << entry.path() << ":" << chunk.first_line;
                EXPECT_GT(hand.big_blind, 0) << entry.path() << ":" << chunk.first_line;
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
