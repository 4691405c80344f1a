#pragma once
// One hand as both rooms' histories describe it, reduced to what the statistics and the tables need.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velarin {

enum class Room { winamax, pokerstars };
enum class FormatScope { cash_game, tournament, expresso };
enum class Street { preflop = 0, flop = 1, turn = 2, river = 3 };

// Blind and ante posts are forced; the others are decisions.
enum class ActionKind { small_blind, big_blind, ante, dead_blind, straddle, fold, check, call, bet, raise };

struct Action {
    std::size_t player = 0;  // index in Hand::players
    Street street = Street::preflop;
    ActionKind kind = ActionKind::fold;
    double amount = 0;  // chips put in by this action (for a raise: the increment over what the player had in)
    bool all_in = false;
};

struct HandPlayer {
    std::string name;
    int seat = 0;
    double stack = 0;
    bool sitting_out = false;        // seated but dealt out
    std::vector<std::string> cards;  // known cards (dealt to the hero or shown)
    double collected = 0;            // won from the pots (cash-outs included)
    double returned = 0;             // uncalled bets given back
};

struct Hand {
    Room room = Room::pokerstars;
    std::string hand_id;  // unique within the room
    FormatScope format = FormatScope::cash_game;
    std::string game;     // "holdem" or "omaha"
    std::string betting;  // "no_limit", "pot_limit" or "fixed_limit"
    std::string table_name;
    std::optional<std::string> tournament_id;
    int seat_capacity = 0;  // 0 when the history does not say
    int button_seat = 0;
    double small_blind = 0;
    double big_blind = 0;
    std::string played_at;  // as written in the header ("2009/11/20 7:12:10 ET")
    std::vector<HandPlayer> players;
    std::vector<Action> actions;  // in the order of the history
    std::optional<std::size_t> hero;
    bool showdown = false;
    int streets_dealt = 0;  // 0 preflop only, 1 flop, 2 turn, 3 river
};

const char* room_key(Room room);
const char* format_scope_key(FormatScope format);

// Chips the player put in during the hand, uncalled bets given back deducted.
double invested(const Hand& hand, std::size_t player);

}  // namespace velarin
