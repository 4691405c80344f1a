#pragma once
// Deals hold'em hands at one demo table and writes each as the room's client writes its hand histories
// (PokerStars in English, Winamax in French), so the service imports them like a player's own files.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace velarin {

struct DemoSeat {
    int seat = 0;
    std::string name;
};

struct DemoTournament {
    std::string id;      // the room's tournament number
    std::string name;    // "Sunday Storm", "Expresso Nitro"
    std::string buy_in;  // as the header writes it: "$10+$1 USD", "4.50€ + 0.50€"
};

struct DemoGame {
    std::string room;        // "pokerstars" or "winamax"
    std::string table_name;  // as the hands name the table
    int seat_capacity = 6;
    int hero_seat = 1;
    std::vector<DemoSeat> seats;
    std::int64_t small_blind = 5;  // in cents at cash games, in chips in tournaments
    std::int64_t big_blind = 10;
    std::int64_t stack = 10000;
    std::optional<DemoTournament> tournament;  // none: a cash game
};

class HandDealer {
public:
    HandDealer(DemoGame game, std::uint32_t seed);

    // One finished hand as its history file holds it, followed by the blank lines that end it. `number` is the
    // hand's number in its room (unique there); `played_at` the header's time, "2026/12/14 21:05:09".
    std::string deal(std::int64_t number, const std::string& played_at);

    const DemoGame& game() const { return game_; }

private:
    DemoGame game_;
    std::mt19937 random_;
    std::size_t button_ = 0;  // index in game_.seats
};

}  // namespace velarin
