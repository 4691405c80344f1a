#pragma once
// What one hand adds to each of its players' counts: opportunities and actions of the seventeen statistics,
// and the key actions seen. Counts are summed hand by hand; nothing is ever recounted.
#include <array>
#include <string_view>
#include <vector>

#include "hand.hpp"
#include "statistic_catalogue.hpp"

namespace velarin {

struct KeyActionInfo {
    std::string_view id;
    std::string_view label;
};

inline constexpr std::array<KeyActionInfo, 10> kKeyActions = {{
    {"limp_raise", "Limp puis relance préflop"},
    {"limp_call", "Limp puis call d'une relance"},
    {"three_bet", "3-bet préflop"},
    {"allin_preflop", "Tapis préflop"},
    {"donk_bet_flop", "Donk bet au flop"},
    {"check_raise", "Check-raise après le flop"},
    {"overbet", "Overbet après le flop"},
    {"river_call_lost", "Call river perdu au showdown"},
    {"small_bet_lost", "Petite mise perdue au showdown"},
    {"small_bet_won", "Petite mise gagnante au showdown"},
}};

enum KeyActionIndex : std::size_t {
    kLimpRaise,
    kLimpCall,
    kThreeBetAction,
    kAllinPreflop,
    kDonkBetFlop,
    kCheckRaise,
    kOverbet,
    kRiverCallLost,
    kSmallBetLost,
    kSmallBetWon,
};

// A postflop bet of at most this share of the pot is a small bet.
inline constexpr double kSmallBetShare = 0.4;

struct PlayerHandCounts {
    std::size_t player = 0;  // index in Hand::players
    std::array<StatisticCount, kStatisticCount> counts{};
    std::array<bool, kKeyActions.size()> key_actions{};
};

// One entry per player dealt into the hand (a player with at least one action).
std::vector<PlayerHandCounts> hand_statistics(const Hand& hand);

}  // namespace velarin
