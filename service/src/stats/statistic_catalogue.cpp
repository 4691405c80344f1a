/*
 * Converts counts into display values and looks up a statistic's position by its id.
 */
#include "statistic_catalogue.hpp"

namespace velarin {

std::optional<double> statistic_value(std::size_t index, const StatisticCount& count) {
    if (count.denominator <= 0) return std::nullopt;
    const double ratio = count.numerator / static_cast<double>(count.denominator);
    // Gaining 30 bb over 200 hands gives 15; an index out of range throws std::out_of_range.
    return kStatistics.at(index).unit == StatisticUnit::bb_per_100 ? ratio * 100 : ratio;
}

std::optional<std::size_t> statistic_index(std::string_view id) {
    for (std::size_t i = 0; i < kStatistics.size(); ++i) {
        if (kStatistics[i].id == id) return i;
    }
    return std::nullopt;
}

}  // namespace velarin
