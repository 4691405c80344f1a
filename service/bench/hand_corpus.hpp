#pragma once
// Generated hand histories for the benches, written as the rooms' clients write them: one file per table, cash games
// and tournaments, Hold'em and Omaha, 6 and 9 seats, players coming and going from a pool per room. The same table
// and hand numbers always give the same text, so a corpus can be extended by appending to its files.
#include <string>
#include <vector>

#include "hand.hpp"

namespace velarin::bench {

struct CorpusTable {
    Room room = Room::pokerstars;
    int index = 0;  // table number within its room
    std::string name;
    int seats = 9;
    bool tournament = false;
    bool omaha = false;
};

CorpusTable corpus_table(Room room, int index);

// The file a table's hands go to, relative to the room's folder.
std::string corpus_file_name(const CorpusTable& table);

// The names seated at hand `number` of the table, seat 1 first.
std::vector<std::string> corpus_players(const CorpusTable& table, int number);

// The hand number the room's history writes for hand `number` of the table.
std::string corpus_hand_id(const CorpusTable& table, int number);

// Hands number `first` to `first + count - 1` of the table, each followed by blank lines.
std::string corpus_hands(const CorpusTable& table, int first, int count);

}  // namespace velarin::bench
