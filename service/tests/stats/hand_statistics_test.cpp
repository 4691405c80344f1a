/*
 * Feeds short hand histories through the parser and hand_statistics, then checks what one named
 * player gets from the hand. Each table row adds its own betting to a common start, and counts_of
 * turns the text into that player's counts and key action flags. A statistic is a pair: what the
 * player did over the occasions he had, so a missed chance (0 of 1) differs from no chance (0 of
 * 0). The remaining tests cover a player without any action, a hand in the other room's format
 * with antes, and the key action flags.
 */
#include <gtest/gtest.h>

#include "hand_statistics.hpp"
#include "history_parser.hpp"
#include "sample_hands.hpp"

namespace velarin {
namespace {

// Four players at $0.50/$1: Ann small blind, Bob big blind, Cid cut-off, Dee button.
const std::vector<std::string> kPlayers = {"Ann", "Bob", "Cid", "Dee"};
constexpr const char* kBlinds = "Ann: posts small blind $0.50\nBob: posts big blind $1\n*** HOLE CARDS ***\n";
// Cid opens, only Bob calls.
constexpr const char* kOpenCalled =
    "Cid: raises $2 to $3\nDee: folds\nAnn: folds\nBob: calls $2\n*** FLOP *** [2c 7d 9h]\n";

// One player's result from one hand. The initialisers make an empty result all zeros and false,
// which is what counts_of returns when it finds nothing.
struct Counts {
    std::array<StatisticCount, kStatisticCount> counts{};
    std::array<bool, kKeyActions.size()> key_actions{};
    // Tells a player who was dealt in but has zero counts from one for whom hand_statistics gave
    // no entry.
    bool dealt = false;
};

// Parses the text, computes the statistics of all players and picks the one with the given name.
// The name is looked up through the player index that each entry carries, since the entries hold
// no name of their own here.
Counts counts_of(const std::string& text, Room room, const std::string& name) {
    const ParseOutcome outcome = parse_hand(room, text);
    // A hand the parser skips must fail the test explicitly. The zeros returned here would
    // otherwise satisfy each row that expects 0 of 0.
    if (const auto* skipped = std::get_if<HandSkipped>(&outcome)) {
        ADD_FAILURE() << skipped->reason << " at line " << skipped->line;
        return {};
    }
    // A reference into outcome, which therefore has to stay alive until the loop is done.
    const Hand& hand = std::get<Hand>(outcome);
    for (const PlayerHandCounts& player : hand_statistics(hand)) {
        if (hand.players[player.player].name == name) return {player.counts, player.key_actions, true};
    }
    // The name has no entry: dealt stays false. This is a valid answer, not a failure, and the
    // sitting-out test relies on it.
    return {};
}

// One row: a hand, the player looked at and the one statistic compared. Other counts the same hand
// produces are not looked at, so one body can serve several rows with different players or
// statistics.
struct Case {
    const char* rule;
    std::string body;  // after the blinds
    const char* player;
    std::size_t statistic;
    // A double because kBb100 stores an amount in big blinds here, such as 0.5 or -100; the other
    // statistics store whole counts.
    double numerator;
    // The number of occasions, with two exceptions: for kAf it is the number of calls, and for
    // kBb100 the hand itself, which counts even when the player had no decision to make.
    std::int64_t denominator;
};

// Rows mostly come in groups around one rule: the action taken, the action missed and the
// situation that gives no occasion at all. A change to a rule should keep all three apart.
TEST(HandStatistics, EachRuleCountsItsOpportunityAndItsAction) {
    // Some results worked out. In the walk Bob posts $1, gets $0.50 back and collects $1, so he is
    // up 0.5 big blinds. After kOpenCalled the pot is $6.50: $3 from Cid, $3 from Bob and Ann's
    // dead $0.50. In the AF rows Cid raises once and never calls, giving 1 over 0, while Bob bets
    // once and calls once, giving 1 over 1. In the all-in rows Cid loses the $100 he put in, which
    // is -100. Many bodies stop right after the action that decides the row.
    const Case cases[] = {
        {"a limp is voluntary", "Cid: calls $1\nDee: folds\nAnn: folds\nBob: checks\n*** FLOP *** [2c 7d 9h]\n", "Cid",
         kVpip, 1, 1},
        {"a limp is no raise", "Cid: calls $1\nDee: folds\nAnn: folds\nBob: checks\n", "Cid", kPfr, 0, 1},
        {"the big blind's check is not voluntary", "Cid: calls $1\nDee: folds\nAnn: folds\nBob: checks\n", "Bob", kVpip,
         0, 1},
        {"a walk gives the big blind no occasion",
         "Cid: folds\nDee: folds\nAnn: folds\n"
         "Uncalled bet ($0.50) returned to Bob\nBob collected $1 from pot\n",
         "Bob", kVpip, 0, 0},
        {"a walk still counts as a hand won",
         "Cid: folds\nDee: folds\nAnn: folds\n"
         "Uncalled bet ($0.50) returned to Bob\nBob collected $1 from pot\n",
         "Bob", kBb100, 0.5, 1},
        {"an open raise", "Cid: raises $2 to $3\nDee: folds\nAnn: folds\nBob: folds\n", "Cid", kPfr, 1, 1},
        {"a 3-bet taken", "Cid: raises $2 to $3\nDee: raises $6 to $9\n", "Dee", kThreeBet, 1, 1},
        {"a 3-bet missed by calling", "Cid: raises $2 to $3\nDee: calls $3\n", "Dee", kThreeBet, 0, 1},
        {"no 3-bet occasion without chips to re-raise",
         "Cid: raises $99 to $100 and is all-in\nDee: calls $100 and is all-in\n", "Dee", kThreeBet, 0, 0},
        {"the opener folds to the 3-bet",
         "Cid: raises $2 to $3\nDee: raises $6 to $9\nAnn: folds\nBob: folds\nCid: folds\n", "Cid", kFoldVsThreeBet, 1,
         1},
        {"the opener 4-bets",
         "Cid: raises $2 to $3\nDee: raises $6 to $9\nAnn: folds\nBob: folds\nCid: raises $20 to $29\n", "Cid",
         kFourBet, 1, 1},
        {"a 4-bet occasion does not count as a fold to the 3-bet",
         "Cid: raises $2 to $3\nDee: raises $6 to $9\nAnn: folds\nBob: folds\nCid: raises $20 to $29\n", "Cid",
         kFoldVsThreeBet, 0, 1},
        {"a steal from the cut-off", "Cid: raises $2 to $3\n", "Cid", kStealPreflop, 1, 1},
        {"a limp from the button is a steal missed", "Cid: folds\nDee: calls $1\n", "Dee", kStealPreflop, 0, 1},
        {"no steal occasion after a limper", "Cid: folds\nDee: calls $1\nAnn: raises $3 to $4\n", "Ann", kStealPreflop,
         0, 0},
        {"the small blind folds to a steal", "Cid: folds\nDee: raises $2 to $3\nAnn: folds\nBob: folds\n", "Ann",
         kFoldVsSteal, 1, 1},
        {"the big blind defends against a steal", "Cid: folds\nDee: raises $2 to $3\nAnn: folds\nBob: calls $2\n",
         "Bob", kFoldVsSteal, 0, 1},
        {"a caller before him: no steal to face", "Cid: folds\nDee: raises $2 to $3\nAnn: calls $2.50\nBob: folds\n",
         "Bob", kFoldVsSteal, 0, 0},
        {"a raise over a limper is no steal", "Cid: calls $1\nDee: raises $3 to $4\nAnn: folds\nBob: folds\n", "Bob",
         kFoldVsSteal, 0, 0},
        {"a continuation bet", std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: folds\n", "Cid", kCbetFlop,
         1, 1},
        {"a continuation bet missed", std::string(kOpenCalled) + "Bob: checks\nCid: checks\n", "Cid", kCbetFlop, 0, 1},
        {"a bet before the aggressor takes his occasion", std::string(kOpenCalled) + "Bob: bets $2\nCid: folds\n",
         "Cid", kCbetFlop, 0, 0},
        {"a fold to the continuation bet", std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: folds\n", "Bob",
         kFoldToCbetFlop, 1, 1},
        {"a check-raise flop", std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: raises $8 to $12\n", "Bob",
         kCheckRaiseFlop, 1, 1},
        {"a check-call is a check-raise missed",
         std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: calls $4\n", "Bob", kCheckRaiseFlop, 0, 1},
        {"a check-raise turn",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: bets $4\nBob: raises $8 to $12\n",
         "Bob", kCheckRaiseTurn, 1, 1},
        {"a check-raise river missed",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: checks\n*** RIVER *** [2c 7d 9h Js] [3d]\nBob: checks\nCid: bets $5\n"
                                    "Bob: folds\n",
         "Bob", kCheckRaiseRiver, 0, 1},
        {"a continuation bet on the turn",
         std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: calls $4\n*** TURN *** [2c 7d 9h] [Js]\n"
                                    "Bob: checks\nCid: bets $8\nBob: folds\n",
         "Cid", kCbetTurn, 1, 1},
        {"no turn continuation without the flop's",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: bets $8\nBob: folds\n",
         "Cid", kCbetTurn, 0, 0},
        {"a river bet when checked to",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: checks\n*** RIVER *** [2c 7d 9h Js] [3d]\nBob: checks\nCid: bets $5\n"
                                    "Bob: folds\n",
         "Cid", kBetRiver, 1, 1},
        {"a river check is a river bet missed",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: checks\n*** RIVER *** [2c 7d 9h Js] [3d]\nBob: checks\nCid: bets $5\n"
                                    "Bob: folds\n",
         "Bob", kBetRiver, 0, 1},
        {"bets and raises over calls after the flop",
         std::string(kOpenCalled) + "Bob: bets $2\nCid: raises $4 to $6\nBob: calls $4\n", "Cid", kAf, 1, 0},
        {"a call after the flop", std::string(kOpenCalled) + "Bob: bets $2\nCid: raises $4 to $6\nBob: calls $4\n",
         "Bob", kAf, 1, 1},
        {"preflop calls are no part of the AF", "Cid: raises $2 to $3\nDee: calls $3\n", "Dee", kAf, 0, 0},
        {"a showdown after the flop",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: checks\n*** RIVER *** [2c 7d 9h Js] [3d]\nBob: checks\nCid: checks\n"
                                    "*** SHOW DOWN ***\nBob: shows [Ah Ad]\nCid: mucks hand\n"
                                    "Bob collected $6.50 from pot\n",
         "Cid", kWtsd, 1, 1},
        {"a fold after the flop is no showdown", std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: folds\n",
         "Bob", kWtsd, 0, 1},
        {"a fold before the flop is outside the WTSD",
         std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: folds\n", "Dee", kWtsd, 0, 0},
        {"all-in before the flop, the board run out: a flop seen and a showdown",
         "Cid: raises $99 to $100 and is all-in\nDee: folds\nAnn: folds\nBob: calls $99 and is all-in\n"
         "*** FLOP *** [2c 7d 9h]\n*** TURN *** [2c 7d 9h] [Js]\n*** RIVER *** [2c 7d 9h Js] [3d]\n"
         "*** SHOW DOWN ***\nBob: shows [Ah Ad]\nCid: shows [Kh Kd]\nBob collected $200.50 from pot\n",
         "Cid", kWtsd, 1, 1},
        {"the loser of a side pot all-in loses his stack in big blinds",
         "Cid: raises $99 to $100 and is all-in\nDee: folds\nAnn: folds\nBob: calls $99 and is all-in\n"
         "*** FLOP *** [2c 7d 9h]\n*** TURN *** [2c 7d 9h] [Js]\n*** RIVER *** [2c 7d 9h Js] [3d]\n"
         "*** SHOW DOWN ***\nBob: shows [Ah Ad]\nCid: shows [Kh Kd]\nBob collected $200.50 from pot\n",
         "Cid", kBb100, -100, 1},
    };
    for (const Case& c : cases) {
        // The button is seat 4, Dee, which makes Cid the cut-off. The steal rows depend on these
        // positions, so changing the seat or the order of kPlayers changes their meaning.
        const Counts counts = counts_of(testing::pokerstars_hand("1", kPlayers, 4, std::string(kBlinds) + c.body),
                                        Room::pokerstars, c.player);
        const StatisticCount& count = counts.counts[c.statistic];
        // Both halves are compared, since 0 of 1 and 0 of 0 share a numerator but state opposite
        // things about the occasion. The rule text names the failing row, as the loop runs on
        // after a failure.
        EXPECT_DOUBLE_EQ(count.numerator, c.numerator) << c.rule;
        EXPECT_EQ(count.denominator, c.denominator) << c.rule;
    }
}

// Being listed at the table is not enough to count a hand: a player needs to take part in it.
// Otherwise absent players would gather hands and lower their own percentages.
TEST(HandStatistics, APlayerSittingOutIsNotDealtIn) {
    // Dee has a seat and even the button, but no line in the betting. Cid folds at once, and that
    // single fold is enough to be dealt in.
    const std::string text = testing::pokerstars_hand(
        "1", {"Ann", "Bob", "Cid", "Dee"}, 4, std::string(kBlinds) + "Cid: folds\nAnn: calls $0.50\nBob: checks\n");
    EXPECT_FALSE(counts_of(text, Room::pokerstars, "Dee").dealt);
    EXPECT_TRUE(counts_of(text, Room::pokerstars, "Cid").dealt);
}

// The same statistics must come out of the other room's wording, which has no colon after names,
// the currency sign after the amount and antes before the blinds.
TEST(HandStatistics, WinamaxHandsCountAsPokerStarsOnesWithAntesInTheResult) {
    const std::string body =
        "*** ANTE/BLINDS ***\nAnn posts ante 0.10€\nBob posts ante 0.10€\nCid posts ante 0.10€\nDee posts ante 0.10€\n"
        "Ann posts small blind 0.50€\nBob posts big blind 1€\n*** PRE-FLOP ***\n"
        "Cid raises 2€ to 3€\nDee raises 6€ to 9€\nAnn folds\nBob folds\nCid folds\n"
        "Dee collected 13.90€ from pot\n";
    // The collected amount is the whole pot: antes 0.40, blinds 1.50, Cid's 3 and Dee's 9 make
    // 13.90. No line gives an uncalled bet back, unlike in the walk rows above.
    const std::string text = testing::winamax_hand("1-2-3", kPlayers, 4, body);
    const Counts dee = counts_of(text, Room::winamax, "Dee");
    EXPECT_DOUBLE_EQ(dee.counts[kThreeBet].numerator, 1);
    // Three bets are counted the same way as in the PokerStars rows: Dee faced one open raise and
    // re-raised it, 1 of 1.
    EXPECT_EQ(dee.counts[kThreeBet].denominator, 1);
    // 9.10 put in, 13.90 collected (Winamax counts the 6 nobody called in the pot): +4.80 bb.
    EXPECT_NEAR(dee.counts[kBb100].numerator, 4.8, 1e-9);
    const Counts cid = counts_of(text, Room::winamax, "Cid");
    EXPECT_DOUBLE_EQ(cid.counts[kFoldVsThreeBet].numerator, 1);
    // Cid loses his raise to 3 and his ante of 0.10. The comparison has a tolerance because
    // amounts such as 3.10 have no exact binary form.
    EXPECT_NEAR(cid.counts[kBb100].numerator, -3.1, 1e-9);
}

// A key action is a flag per hand, not a count: doing it twice in one hand still leaves a single
// true. Counting over hands is done elsewhere, on the totals.
TEST(HandStatistics, KeyActionsAreSeenOncePerHand) {
    struct KeyCase {
        const char* rule;
        std::string body;
        const char* player;
        // Index into the key action flags, which are numbered separately from the statistics that
        // Case::statistic selects.
        std::size_t key_action;
    };
    // Sizes are judged against the pot of $6.50 that kOpenCalled leaves: Cid's $10 is an overbet,
    // his $2 a small bet. The donk bet is Bob betting before Cid, the preflop raiser, has acted.
    // In the lost river call the pot is 6.50 + 5 + 5 = 16.50 and goes to Bob; in the small bet
    // hand it is 6.50 + 2 + 2 = 10.50 and goes to Cid. The last two need the showdown lines, since
    // the result is part of the action.
    const KeyCase cases[] = {
        {"limp then raise", "Cid: calls $1\nDee: raises $3 to $4\nAnn: folds\nBob: folds\nCid: raises $8 to $12\n",
         "Cid", kLimpRaise},
        {"limp then call", "Cid: calls $1\nDee: raises $3 to $4\nAnn: folds\nBob: folds\nCid: calls $3\n", "Cid",
         kLimpCall},
        {"3-bet", "Cid: raises $2 to $3\nDee: raises $6 to $9\n", "Dee", kThreeBetAction},
        {"all-in preflop", "Cid: raises $99 to $100 and is all-in\n", "Cid", kAllinPreflop},
        {"donk bet", std::string(kOpenCalled) + "Bob: bets $2\nCid: folds\n", "Bob", kDonkBetFlop},
        {"check-raise", std::string(kOpenCalled) + "Bob: checks\nCid: bets $4\nBob: raises $8 to $12\n", "Bob",
         kCheckRaise},
        {"overbet", std::string(kOpenCalled) + "Bob: checks\nCid: bets $10\nBob: folds\n", "Cid", kOverbet},
        {"river call lost",
         std::string(kOpenCalled) + "Bob: checks\nCid: checks\n*** TURN *** [2c 7d 9h] [Js]\nBob: checks\n"
                                    "Cid: checks\n*** RIVER *** [2c 7d 9h Js] [3d]\nBob: bets $5\nCid: calls $5\n"
                                    "*** SHOW DOWN ***\nBob: shows [Ah Ad]\nCid: shows [2h 3h]\n"
                                    "Bob collected $16.50 from pot\n",
         "Cid", kRiverCallLost},
        {"small bet won at showdown",
         std::string(kOpenCalled) + "Bob: checks\nCid: bets $2\nBob: calls $2\n*** TURN *** [2c 7d 9h] [Js]\n"
                                    "Bob: checks\nCid: checks\n*** RIVER *** [2c 7d 9h Js] [3d]\nBob: checks\n"
                                    "Cid: checks\n*** SHOW DOWN ***\nCid: shows [Ah Ad]\nBob: mucks hand\n"
                                    "Cid collected $10.50 from pot\n",
         "Cid", kSmallBetWon},
    };
    for (const KeyCase& c : cases) {
        const Counts counts = counts_of(testing::pokerstars_hand("1", kPlayers, 4, std::string(kBlinds) + c.body),
                                        Room::pokerstars, c.player);
        EXPECT_TRUE(counts.key_actions[c.key_action]) << c.rule;
        // One hand can show several key actions, so the number of flags set has a lower bound but
        // no exact value.
        const auto seen = std::count(counts.key_actions.begin(), counts.key_actions.end(), true);
        EXPECT_GE(seen, 1) << c.rule;
    }
}

}  // namespace
}  // namespace velarin
