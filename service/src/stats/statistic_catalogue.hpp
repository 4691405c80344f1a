#pragma once
// The seventeen statistics the HUD knows, in display order, and the counts behind each.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velarin {

enum class StatisticUnit { percent, ratio, bb_per_100 };

struct StatisticInfo {
    std::string_view id;
    StatisticUnit unit;
};

inline constexpr std::size_t kStatisticCount = 17;

inline constexpr std::array<StatisticInfo, kStatisticCount> kStatistics = {{
    {"vpip", StatisticUnit::percent},
    {"pfr", StatisticUnit::percent},
    {"three_bet", StatisticUnit::percent},
    {"cbet_flop", StatisticUnit::percent},
    {"fold_to_cbet_flop", StatisticUnit::percent},
    {"four_bet", StatisticUnit::percent},
    {"fold_vs_three_bet", StatisticUnit::percent},
    {"cbet_turn", StatisticUnit::percent},
    {"bet_river", StatisticUnit::percent},
    {"steal_preflop", StatisticUnit::percent},
    {"fold_vs_steal", StatisticUnit::percent},
    {"check_raise_flop", StatisticUnit::percent},
    {"check_raise_turn", StatisticUnit::percent},
    {"check_raise_river", StatisticUnit::percent},
    {"wtsd", StatisticUnit::percent},
    {"af", StatisticUnit::ratio},
    {"bb_100", StatisticUnit::bb_per_100},
}};

enum StatisticIndex : std::size_t {
    kVpip,
    kPfr,
    kThreeBet,
    kCbetFlop,
    kFoldToCbetFlop,
    kFourBet,
    kFoldVsThreeBet,
    kCbetTurn,
    kBetRiver,
    kStealPreflop,
    kFoldVsSteal,
    kCheckRaiseFlop,
    kCheckRaiseTurn,
    kCheckRaiseRiver,
    kWtsd,
    kAf,
    kBb100,
};

// A statistic as counts: occasions (or calls, or hands) and what was done at them (or the net result in bb).
struct StatisticCount {
    double numerator = 0;
    std::int64_t denominator = 0;
    bool operator==(const StatisticCount&) const = default;
};

// The value the pages show: the fraction, the ratio, or big blinds per 100 hands; nullopt when nothing is counted.
std::optional<double> statistic_value(std::size_t index, const StatisticCount& count);

std::optional<std::size_t> statistic_index(std::string_view id);

}  // namespace velarin
