/*
 * Turns one player's summed counts into categories, tags and top key actions by comparing rates
 * with fixed thresholds. read_player runs each rule separately on the same totals, which nothing
 * here changes. Rates come from statistic_value, so a statistic without a denominator is absent
 * rather than zero, and a rule needing it gives no result or no tag. Within a category the first
 * matching test wins, so the order of the tests is part of the rule.
 */
#include "readings.hpp"

#include <algorithm>

namespace velarin {

namespace {

// Fractions, not percentages. The first four rise in order and are compared with vpip;
// agro_three_bet is compared with the 3-bet rate.
struct PreflopBounds {
    double tight;  // below: tight recreational
    double regular_low;
    double regular_high;
    double loose;  // from here: loose recreational
    double agro_three_bet;
};

// Three-handed Expresso is played much wider than full tables.
PreflopBounds bounds(FormatScope format) {
    if (format == FormatScope::expresso) return {0.25, 0.30, 0.50, 0.60, 0.15};
    return {0.12, 0.16, 0.28, 0.35, 0.08};
}

constexpr double kAggressiveShare = 0.7;  // pfr / vpip of a regular
constexpr double kPassiveShare = 0.5;     // pfr / vpip below this: passive

std::optional<double> value(const PlayerTotals& totals, std::size_t index) {
    return statistic_value(index, totals.counts[index]);
}

std::optional<std::string_view> preflop_category(const PlayerTotals& totals, FormatScope format) {
    const auto vpip = value(totals, kVpip);
    const auto pfr = value(totals, kPfr);
    if (totals.hands < kPreflopMinimumHands || !vpip || !pfr) return std::nullopt;
    const PreflopBounds b = bounds(format);
    // Avoids dividing by zero; a vpip of 0 ends in "recreatif_tight" whatever the share.
    const double share = *vpip > 0 ? *pfr / *vpip : 0;
    if (*vpip >= b.loose) return share >= kPassiveShare ? "recreatif_agro_loose" : "recreatif_passif_loose";
    if (*vpip < b.tight) return "recreatif_tight";
    if (*vpip < b.regular_low) return "intermediaire_tight";
    if (*vpip > b.regular_high) return share >= kPassiveShare ? "intermediaire_agro" : "recreatif_passif_loose";
    if (share >= kAggressiveShare) {
        const auto three_bet = value(totals, kThreeBet);
        // Without any 3-bet occasion counted, the player stays a plain "reg".
        return three_bet && *three_bet >= b.agro_three_bet ? "reg_agro" : "reg";
    }
    return share >= kPassiveShare ? "intermediaire_agro" : "intermediaire_tight";
}

std::optional<std::string_view> postflop_category(const PlayerTotals& totals) {
    const auto af = value(totals, kAf);
    const auto wtsd = value(totals, kWtsd);
    if (totals.counts[kWtsd].denominator < kPostflopMinimumFlops || !af || !wtsd) return std::nullopt;
    // The three streets are pooled because each alone is rarely a usable sample: 1 of 2, 0 of 2
    // and 0 of 1 make 1 of 5, or 0.2, enough for "trappeur".
    StatisticCount check_raises;
    for (const std::size_t street : {kCheckRaiseFlop, kCheckRaiseTurn, kCheckRaiseRiver}) {
        check_raises.numerator += totals.counts[street].numerator;
        check_raises.denominator += totals.counts[street].denominator;
    }
    // Tested before the check-raises, so an af of 4 or more hides a "trappeur".
    if (*af >= 4) return "bluffeur";
    if (check_raises.denominator >= 5 &&
        check_raises.numerator >= 0.15 * static_cast<double>(check_raises.denominator)) {
        return "trappeur";
    }
    if (*af < 1) return "passif";
    if (*af >= 2 && *wtsd < 0.25) return "value_forte_evidente";
    return "equilibre";
}

std::vector<std::string_view> subtags(const PlayerTotals& totals) {
    std::vector<std::string_view> tags;
    if (totals.hands < kPreflopMinimumHands) return tags;
    const auto& seen = totals.key_actions;
    const auto vpip = value(totals, kVpip);
    const auto pfr = value(totals, kPfr);
    const auto af = value(totals, kAf);
    const auto wtsd = value(totals, kWtsd);
    // In whole numbers, raises are at least a fifth of these limps: 2 raises with 8 calls pass (10
    // >= 10), with 9 they fail.
    if (seen[kLimpRaise] >= 2 && 5 * seen[kLimpRaise] >= seen[kLimpRaise] + seen[kLimpCall])
        tags.emplace_back("limptrap");
    if (vpip && pfr && *vpip - *pfr >= 0.25) tags.emplace_back("cs_preflop");
    if (af && wtsd && *af < 1 && *wtsd >= 0.30 && seen[kRiverCallLost] >= 3) tags.emplace_back("calling_station");
    // At least one hand in twenty: 3 all-ins pass at 60 hands but not at 61.
    if (seen[kAllinPreflop] >= 3 && 20 * seen[kAllinPreflop] >= totals.hands) tags.emplace_back("gambler");
    // This tag and the next exclude each other; a tie such as 3 and 3 goes to "thinvalue".
    if (seen[kSmallBetLost] >= 3 && seen[kSmallBetLost] > seen[kSmallBetWon]) tags.emplace_back("petit_bluffeur");
    if (seen[kSmallBetWon] >= 3 && seen[kSmallBetWon] >= seen[kSmallBetLost]) tags.emplace_back("thinvalue");
    return tags;
}

}  // namespace

Readings read_player(const PlayerTotals& totals, FormatScope format) {
    Readings readings;
    readings.preflop_category = preflop_category(totals, format);
    readings.postflop_category = postflop_category(totals);
    if (readings.preflop_category) {
        const auto hands = static_cast<double>(totals.hands);
        readings.profile_confidence = hands / (hands + kConfidenceHalfHands);
    }
    readings.key_action_subtags = subtags(totals);
    for (std::size_t i = 0; i < kKeyActions.size(); ++i) {
        if (totals.key_actions[i] > 0) {
            readings.top_key_actions.push_back({kKeyActions[i].id, kKeyActions[i].label, totals.key_actions[i]});
        }
    }
    // The stable sort keeps equal counts in kKeyActions order, so the cut to five gives the same
    // result each time.
    std::stable_sort(
        readings.top_key_actions.begin(), readings.top_key_actions.end(),
        [](const KeyActionReading& a, const KeyActionReading& b) { return a.occurrences > b.occurrences; });
    if (readings.top_key_actions.size() > 5) readings.top_key_actions.resize(5);
    return readings;
}

}  // namespace velarin
