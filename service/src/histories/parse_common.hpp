#pragma once
// Pieces both rooms' parsers share: lines, amounts, cards, players found by name, the running bets of a hand.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hand.hpp"

namespace velarin {

// The hand's lines, without line ends; blank lines dropped (their numbers still count).
struct HistoryLine {
    std::string_view text;
    int number = 1;
};
std::vector<HistoryLine> history_lines(std::string_view text);

std::string_view trim(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);

// "€0.05", "$1,234.50", "0,90€", "1 200", "10" → the number; nullopt when no number is there.
std::optional<double> parse_amount(std::string_view text);
// A seat's number, "3" or "#3": a whole number from 1 to 99, nullopt otherwise.
std::optional<int> parse_seat_number(std::string_view text);

// "[Ah Kd]" → {"Ah", "Kd"}; empty when there is no bracket.
std::vector<std::string> parse_cards(std::string_view text);

// "Dealt to Name [Ah Kd]", written the same by both rooms: the first one names the hero and his cards. False for
// any other line.
bool read_dealt_to(std::string_view line, Hand& hand);

// What both rooms write after the table's name: "6-max" and "Seat #4 is the button", each when present.
void read_capacity_and_button(std::string_view rest, Hand& hand);

// The seated player whose name starts the line followed by `separator` (the longest such name), with the rest.
struct NamedLine {
    std::size_t player = 0;
    std::string_view rest;
};
std::optional<NamedLine> find_player(const Hand& hand, std::string_view line, std::string_view separator);
std::optional<std::size_t> player_named(const Hand& hand, std::string_view name);

// Records the actions of a hand while keeping what each player has in on the current street.
class BettingTracker {
public:
    explicit BettingTracker(Hand& hand) : hand_(hand), street_in_(hand.players.size(), 0) {}
    void start_street(Street street);
    Street street() const { return street_; }
    // `amount` is what the history writes: the increment for posts, calls and bets, the total for "raises … to Y".
    void add(std::size_t player, ActionKind kind, double amount, bool all_in);
    // For histories that write no uncalled bet: gives back what the last aggressor put in beyond everybody else,
    // unless what was collected shows that it stayed in the pot. Call once the hand's gains are read.
    void return_uncalled_bet();

private:
    Hand& hand_;
    Street street_ = Street::preflop;
    std::vector<double> street_in_;
    std::vector<double> last_betting_;  // street_in_ of the last street that saw an action
};

// The verb of a player's line ("folds", "calls 2", "raises 2 to 4 and is all-in") as an action; nullopt otherwise.
struct ParsedVerb {
    ActionKind kind;
    double amount = 0;
    bool all_in = false;
};
std::optional<ParsedVerb> parse_betting_verb(std::string_view rest);

// The seat lines from `index` on, read with the room's reader (a name seated twice is kept once); the index of
// the first line that is not a seat.
template <typename ReadSeat>
std::size_t read_seats(const std::vector<HistoryLine>& lines, std::size_t index, Hand& hand, ReadSeat read_seat) {
    for (; index < lines.size(); ++index) {
        auto player = read_seat(lines[index].text);
        if (!player) break;
        if (!player_named(hand, player->name)) hand.players.push_back(std::move(*player));
    }
    return index;
}

}  // namespace velarin
