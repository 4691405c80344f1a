#pragma once
// Everything counted for one player in one room and format: hands, the seventeen statistics, key actions.
#include <array>
#include <cstdint>

#include "hand_statistics.hpp"
#include "statistic_catalogue.hpp"

namespace velarin {

struct PlayerTotals {
    std::int64_t hands = 0;
    std::array<StatisticCount, kStatisticCount> counts{};
    std::array<std::int64_t, kKeyActions.size()> key_actions{};  // hands in which each was seen

    void add(const PlayerHandCounts& hand) {
        hands += 1;
        for (std::size_t i = 0; i < kStatisticCount; ++i) {
            counts[i].numerator += hand.counts[i].numerator;
            counts[i].denominator += hand.counts[i].denominator;
        }
        for (std::size_t i = 0; i < kKeyActions.size(); ++i) key_actions[i] += hand.key_actions[i] ? 1 : 0;
    }
    bool operator==(const PlayerTotals&) const = default;
};

}  // namespace velarin
