/*
 * Checks how accumulated totals are read as a player profile: preflop and postflop category,
 * confidence, subtags and most frequent key actions. No hands are parsed; the helpers build
 * PlayerTotals directly from wanted ratios, and read_player turns them into the reading. The
 * preflop category also depends on the format, while thin samples must give no reading instead of
 * a wrong one.
 */
#include <gtest/gtest.h>

#include "readings.hpp"

namespace velarin {
namespace {

// Totals of `hands` hands with the given values as counts over those hands.
PlayerTotals totals(std::int64_t hands, double vpip, double pfr, double three_bet = -1) {
    PlayerTotals t;
    t.hands = hands;
    // Ratios become counts over the hands: 0.22 over 100 hands is stored as 22 of 100.
    t.counts[kVpip] = {vpip * static_cast<double>(hands), hands};
    t.counts[kPfr] = {pfr * static_cast<double>(hands), hands};
    // A negative value means unknown and leaves the count empty. Otherwise the sample is 100
    // occasions whatever the number of hands, so 0.09 is 9 of 100.
    if (three_bet >= 0) t.counts[kThreeBet] = {three_bet * 100, 100};
    return t;
}

// Starts from a regular player with 200 hands, so the hand count is the same in all postflop
// cases. The AF is bets over calls, 30 and 20 giving 1.5; a wtsd of 0.3 over 40 flops is 12 of 40.
PlayerTotals postflop(double af_bets, std::int64_t af_calls, double wtsd, std::int64_t flops = 40) {
    PlayerTotals t = totals(200, 0.22, 0.18);
    t.counts[kAf] = {af_bets, af_calls};
    t.counts[kWtsd] = {wtsd * static_cast<double>(flops), flops};
    return t;
}

TEST(Readings, PreflopCategoryFollowsTheTable) {
    struct Case {
        const char* rule;
        PlayerTotals totals;
        FormatScope format;
        // No value means the sample does not allow a category, which differs from any category
        // name.
        std::optional<std::string_view> category;
    };
    // Rows sit in pairs that change one thing. At a VPIP of 0.22, raising 0.18, 0.12 or 0.06 gives
    // three different categories. A VPIP of 0.45 is loose in a cash game but regular in an
    // expresso, where fewer players share the blinds.
    const Case cases[] = {
        {"too few hands", totals(29, 0.6, 0.4), FormatScope::cash_game, std::nullopt},
        {"loose and raising", totals(100, 0.45, 0.30), FormatScope::cash_game, "recreatif_agro_loose"},
        {"loose and calling", totals(100, 0.50, 0.10), FormatScope::cash_game, "recreatif_passif_loose"},
        {"very tight", totals(100, 0.10, 0.08), FormatScope::cash_game, "recreatif_tight"},
        {"tight", totals(100, 0.14, 0.10), FormatScope::tournament, "intermediaire_tight"},
        {"between regular and loose, raising", totals(100, 0.31, 0.20), FormatScope::cash_game, "intermediaire_agro"},
        {"between regular and loose, calling", totals(100, 0.31, 0.10), FormatScope::cash_game,
         "recreatif_passif_loose"},
        {"regular who 3-bets", totals(100, 0.22, 0.18, 0.09), FormatScope::cash_game, "reg_agro"},
        {"regular", totals(100, 0.22, 0.18, 0.05), FormatScope::cash_game, "reg"},
        {"regular, 3-bet unknown", totals(100, 0.22, 0.18), FormatScope::cash_game, "reg"},
        {"regular range, half raising", totals(100, 0.22, 0.12), FormatScope::cash_game, "intermediaire_agro"},
        {"regular range, calling", totals(100, 0.22, 0.06), FormatScope::cash_game, "intermediaire_tight"},
        {"three-handed: 45 % is regular", totals(100, 0.45, 0.35, 0.20), FormatScope::expresso, "reg_agro"},
        {"three-handed: 20 % is very tight", totals(100, 0.20, 0.15), FormatScope::expresso, "recreatif_tight"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_player(c.totals, c.format).preflop_category, c.category) << c.rule;
}

TEST(Readings, PostflopCategoryFollowsTheTable) {
    struct Case {
        const char* rule;
        PlayerTotals totals;
        std::optional<std::string_view> category;
    };
    // His AF of 1.5 and showdown rate of 0.3 stay clear of the other rows; the 2 check-raises in
    // 10 occasions decide the category.
    PlayerTotals trapper = postflop(30, 20, 0.3);
    trapper.counts[kCheckRaiseFlop] = {2, 10};
    // The AFs are 40/10 = 4, 9/10 = 0.9 and 20/10 = 2. The last two rows share the AF of 2 and
    // differ in showdowns, 8 against 12 of 40 flops. Without a call there is nothing to divide by,
    // so no category is given.
    const Case cases[] = {
        {"too few flops", postflop(10, 10, 0.3, 14), std::nullopt},
        {"no call: AF undefined", postflop(10, 0, 0.3), std::nullopt},
        {"AF 4", postflop(40, 10, 0.3), "bluffeur"},
        {"check-raises a fifth of the time", trapper, "trappeur"},
        {"AF below 1", postflop(9, 10, 0.3), "passif"},
        {"AF 2, rarely at showdown", postflop(20, 10, 0.2), "value_forte_evidente"},
        {"AF 2, often at showdown", postflop(20, 10, 0.3), "equilibre"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_player(c.totals, FormatScope::cash_game).postflop_category, c.category) << c.rule;
    }
}

TEST(Readings, ConfidenceSubtagsAndKeyActions) {
    // Below the minimum sample the confidence has no value at all, which is not the same as a
    // confidence of 0.
    EXPECT_FALSE(read_player(totals(29, 0.22, 0.18), FormatScope::cash_game).profile_confidence);
    EXPECT_DOUBLE_EQ(*read_player(totals(100, 0.22, 0.18), FormatScope::cash_game).profile_confidence, 0.5);
    // Both values fit hands / (hands + 100): 100/200 = 0.5 and 400/500 = 0.8. Confidence grows
    // with the sample but ever more slowly.
    EXPECT_DOUBLE_EQ(*read_player(totals(400, 0.22, 0.18), FormatScope::cash_game).profile_confidence, 0.8);

    struct Case {
        const char* rule;
        PlayerTotals totals;
        // The whole list is compared, so a row also fails when an extra subtag appears.
        std::vector<std::string_view> subtags;
    };
    // He met a raise after limping 10 times and re-raised 2 of them, 0.2. His VPIP is three times
    // his PFR, which must not yet earn him cs_preflop; the next row, at four times, does.
    PlayerTotals limper = totals(100, 0.30, 0.10);
    limper.key_actions[kLimpRaise] = 2;
    limper.key_actions[kLimpCall] = 8;
    PlayerTotals station = postflop(8, 10, 0.35);
    station.key_actions[kRiverCallLost] = 3;
    PlayerTotals gambler = totals(60, 0.22, 0.18);
    gambler.key_actions[kAllinPreflop] = 3;
    PlayerTotals bluffer = totals(60, 0.22, 0.18);
    bluffer.key_actions[kSmallBetLost] = 3;
    bluffer.key_actions[kSmallBetWon] = 2;
    // Three won against three lost: a tie goes to thinvalue, while the bluffer above has 3 lost
    // against 2 won.
    PlayerTotals thin = totals(60, 0.22, 0.18);
    thin.key_actions[kSmallBetWon] = 3;
    thin.key_actions[kSmallBetLost] = 3;
    // Five all-ins in 29 hands would be far above the gambler's 3 in 60, but the sample is too
    // small for any subtag.
    PlayerTotals few = totals(29, 0.50, 0.05);
    few.key_actions[kAllinPreflop] = 5;
    const Case cases[] = {
        {"limp-raises a fifth of his limps met by a raise", limper, {"limptrap"}},
        {"calls far more than he raises", totals(100, 0.40, 0.10), {"cs_preflop"}},
        {"pays and loses at the river", station, {"calling_station"}},
        {"all-in before the flop one hand in twenty", gambler, {"gambler"}},
        {"small bets lose more than they win", bluffer, {"petit_bluffeur"}},
        {"small bets win as often as they lose", thin, {"thinvalue"}},
        {"below the minimum sample", few, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_player(c.totals, FormatScope::cash_game).key_action_subtags, c.subtags) << c.rule;

    PlayerTotals actions = totals(100, 0.22, 0.18);
    // One count per key action in index order, so this needs at least as many values as
    // kKeyActions has entries. Sorted, the best five are 9, 7, 5, 4 and 4; the 3 falls off the
    // list. The two 4s are at indexes 1 and 4 and keep that order, which makes ties stable.
    const std::int64_t seen[] = {0, 4, 9, 1, 4, 2, 7, 3, 0, 5};
    for (std::size_t i = 0; i < kKeyActions.size(); ++i) actions.key_actions[i] = seen[i];
    const Readings readings = read_player(actions, FormatScope::cash_game);
    std::vector<std::string_view> ids;
    for (const KeyActionReading& action : readings.top_key_actions) ids.push_back(action.id);
    EXPECT_EQ(ids,
              (std::vector<std::string_view>{"three_bet", "overbet", "small_bet_won", "limp_call", "donk_bet_flop"}));
    EXPECT_EQ(readings.top_key_actions[0].label, "3-bet préflop");
    EXPECT_EQ(readings.top_key_actions[0].occurrences, 9);
}

}  // namespace
}  // namespace velarin
