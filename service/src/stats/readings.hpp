#pragma once
// What the HUD reads from a player's totals: preflop and postflop categories, confidence, subtags and key
// actions, each a stated rule over the counts, and nothing below a minimum sample.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hand.hpp"
#include "player_totals.hpp"

namespace velarin {

// Below these, a reading stays undetermined.
inline constexpr std::int64_t kPreflopMinimumHands = 30;
inline constexpr std::int64_t kPostflopMinimumFlops = 15;  // hands that saw the flop (the WTSD denominator)
inline constexpr std::int64_t kReliableHands = 100;
// profile_confidence = hands / (hands + kConfidenceHalfHands): 0.5 at 100 hands, 0.8 at 400, 0.95 at 1 900.
inline constexpr double kConfidenceHalfHands = 100;

struct KeyActionReading {
    std::string_view id;
    std::string_view label;
    std::int64_t occurrences = 0;
};

struct Readings {
    std::optional<std::string_view> preflop_category;
    std::optional<std::string_view> postflop_category;
    std::optional<double> profile_confidence;
    std::vector<std::string_view> key_action_subtags;
    std::vector<KeyActionReading> top_key_actions;  // most seen first, at most five, only those seen
};

Readings read_player(const PlayerTotals& totals, FormatScope format);

}  // namespace velarin
