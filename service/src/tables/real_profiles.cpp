/*
 * Builds the JSON profile of one player from his totals in one format. The counts are used twice:
 * read_player() draws categories, confidence, subtags and key actions from them, and a loop over
 * the statistics table works out each value beside the counts that prove it. Both halves then go
 * into a single record.
 */
#include "real_profiles.hpp"

#include <cmath>

#include "readings.hpp"

namespace velarin {

namespace {

// Counts are whole numbers for every statistic but the bb/100 result; write them as JSON integers.
Json number(double value) {
    // 9007199254740992 is 2^53, below which a double holds whole numbers exactly and the cast
    // cannot overflow. So 12.0 is written as 12 and 2.5 stays a double; infinity fails the size
    // test and NaN the equality, so neither reaches the cast.
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0) return static_cast<std::int64_t>(value);
    return value;
}

Json optional_text(const std::optional<std::string_view>& text) {
    return text ? Json(std::string(*text)) : Json(nullptr);
}

}  // namespace

Json real_profile(const PlayerTotals& totals, FormatScope format) {
    const Readings readings = read_player(totals, format);
    Json stats = Json::object();
    Json metrics = Json::object();
    for (std::size_t i = 0; i < kStatisticCount; ++i) {
        const std::string id(kStatistics[i].id);
        const auto value = statistic_value(i, totals.counts[i]);
        // A statistic without a value is written as 0, so a reader must check the is_defined flag
        // to tell it from a real zero. The same value goes into the flat stats and the nested
        // metrics.
        stats[id + "_raw"] = value.value_or(0);
        stats[id + "_is_defined"] = value.has_value();
        metrics[id] = {{"raw", value.value_or(0)},
                       {"is_defined", value.has_value()},
                       {"numerator", number(totals.counts[i].numerator)},
                       {"denominator", totals.counts[i].denominator}};
    }
    Json subtags = Json::array();
    for (const std::string_view tag : readings.key_action_subtags) subtags.push_back(std::string(tag));
    Json actions = Json::array();
    for (const KeyActionReading& action : readings.top_key_actions) {
        actions.push_back({{"action_id", std::string(action.id)},
                           {"label", std::string(action.label)},
                           {"occurrences", action.occurrences}});
    }
    return {{"preflop_category", optional_text(readings.preflop_category)},
            {"postflop_category", optional_text(readings.postflop_category)},
            {"profile_confidence", readings.profile_confidence ? Json(*readings.profile_confidence) : Json(nullptr)},
            {"stats", stats},
            {"key_action_subtags", subtags},
            {"consultation",
             {{"hands_played", totals.hands}, {"is_reliable", totals.hands >= kReliableHands}, {"metrics", metrics}}},
            {"top_key_actions", actions}};
}

// The match is exact, case included.
std::optional<FormatScope> parse_format_scope(const std::string& text) {
    if (text == "cash_game") return FormatScope::cash_game;
    if (text == "tournament") return FormatScope::tournament;
    if (text == "expresso") return FormatScope::expresso;
    return std::nullopt;
}

}  // namespace velarin
