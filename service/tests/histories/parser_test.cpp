/*
 * Feeds whole hand histories to the PokerStars and Winamax parsers and checks the hand, or the
 * reason for skipping it, that comes back. Most accepted hands come from the sample builders,
 * which wrap a body of actions in a header and seats, while refused ones are written out because
 * their header or table is what is wrong. Expected amounts follow from the lines of the text. The
 * two rooms write raises and uncalled bets differently, so the same play can give different
 * investments.
 */
#include <gtest/gtest.h>

#include "history_parser.hpp"
#include "sample_hands.hpp"

namespace velarin {
namespace {

using testing::pokerstars_hand;
using testing::winamax_hand;

// Unwraps a hand that should have been read. A skipped one is recorded as a failure with its line
// and reason, and an empty Hand is returned because std::get would throw. The test then goes on,
// so check the number of players before indexing them.
Hand parsed(const ParseOutcome& outcome) {
    if (const auto* skipped = std::get_if<HandSkipped>(&outcome)) {
        ADD_FAILURE() << "skipped at line " << skipped->line << ": " << skipped->reason;
        return {};
    }
    return std::get<Hand>(outcome);
}

// One hand followed from blinds to pot. Ann raises to $3, Cid calls, Ann's $4 on the flop finds no
// caller, and she collects $0.50 + $3 + $3 = $6.50.
TEST(PokerStarsParser, ReadsTheHandTheTableThePlayersAndWhatEachPutInAndWon) {
    const std::string text = pokerstars_hand("42", {"Ann", "Bob Two", "Cid"}, 1,
                                             "Bob Two: posts small blind $0.50\n"
                                             "Cid: posts big blind $1\n"
                                             "*** HOLE CARDS ***\n"
                                             "Dealt to Cid [Ah Kd]\n"
                                             "Ann: raises $2 to $3\n"
                                             "Bob Two: folds\n"
                                             "Cid: calls $2\n"
                                             "*** FLOP *** [2c 7d 9h]\n"
                                             "Cid: checks\n"
                                             "Ann: bets $4 and is all-in\n"
                                             "Cid: folds\n"
                                             "Uncalled bet ($4) returned to Ann\n"
                                             "Ann collected $6.50 from pot\n");
    const Hand hand = parsed(parse_pokerstars_hand(text));
    EXPECT_EQ(hand.hand_id, "42");
    EXPECT_EQ(hand.table_name, "Alpha II");
    EXPECT_EQ(hand.format, FormatScope::cash_game);
    EXPECT_EQ(hand.game, "holdem");
    EXPECT_EQ(hand.betting, "no_limit");
    EXPECT_EQ(hand.seat_capacity, 6);
    EXPECT_EQ(hand.button_seat, 1);
    EXPECT_DOUBLE_EQ(hand.big_blind, 1);
    ASSERT_EQ(hand.players.size(), 3u);
    EXPECT_EQ(hand.players[1].name, "Bob Two");
    // hero is an optional index into players, set by the "Dealt to" line, so it is checked before
    // it is used.
    ASSERT_TRUE(hand.hero);
    EXPECT_EQ(hand.players[*hand.hero].cards, (std::vector<std::string>{"Ah", "Kd"}));
    // Only the flop was dealt. The count leaves out the hole cards.
    EXPECT_EQ(hand.streets_dealt, 1);
    EXPECT_FALSE(hand.showdown);
    EXPECT_DOUBLE_EQ(invested(hand, 0), 3);  // 3 preflop, the $4 bet given back
    // Cid's $1 blind counts towards the call: 1 + 2 = 3.
    EXPECT_DOUBLE_EQ(invested(hand, 2), 3);
    EXPECT_DOUBLE_EQ(hand.players[0].collected, 6.5);
    // Blinds are actions too, at indexes 0 and 1, which puts the raise at 2 and the all-in bet at
    // 6. The returned bet and the collected pot are not actions.
    ASSERT_EQ(hand.actions.size(), 8u);
    EXPECT_EQ(hand.actions[2].kind, ActionKind::raise);
    // The amount of a raise is the total after "to", not the $2 it was raised by.
    EXPECT_DOUBLE_EQ(hand.actions[2].amount, 3);
    EXPECT_TRUE(hand.actions[6].all_in);
}

TEST(PokerStarsParser, TellsTheFormatFromTheHeader) {
    struct Case {
        std::string header;
        FormatScope format;
        std::string game;
        std::string betting;
    };
    // The headers vary in what surrounds the facts: "Hand" or "Game", "Zoom", one space or two, a
    // currency code or none. The tournament has its blinds after the level, the cash games right
    // after the betting.
    const Case cases[] = {
        {"PokerStars Hand #1: Tournament #77, $5+$0.50 USD Hold'em No Limit - Level II (15/30) - 2010/01/01 1:00:00 ET",
         FormatScope::tournament, "holdem", "no_limit"},
        {"PokerStars Game #1:  Omaha Hi/Lo Pot Limit ($0.01/$0.02 USD) - 2009/11/26 10:36:51 ET",
         FormatScope::cash_game, "omaha", "pot_limit"},
        {"PokerStars Zoom Hand #1:  Hold'em Limit ($0.05/$0.10) - 2013/01/08 22:28:42 CET", FormatScope::cash_game,
         "holdem", "fixed_limit"},
    };
    for (const Case& c : cases) {
        // The same body follows each header, so the 15 and 30 posted need not match the header's
        // blinds. Only what the header decides is checked.
        const std::string text = c.header +
                                 "\nTable 'T 1' 9-max Seat #1 is the button\nSeat 1: a (100 in chips)\n"
                                 "Seat 2: b (100 in chips)\na: posts small blind 15\nb: posts big blind 30\n"
                                 "*** HOLE CARDS ***\na: folds\n*** SUMMARY ***\n";
        const Hand hand = parsed(parse_pokerstars_hand(text));
        EXPECT_EQ(hand.format, c.format) << c.header;
        EXPECT_EQ(hand.game, c.game) << c.header;
        EXPECT_EQ(hand.betting, c.betting) << c.header;
    }
}

TEST(PokerStarsParser, SkipsWithAReasonAndTheLine) {
    // line counts from 1 at the header. other_game is true only for a game that is not followed,
    // which sets it apart from a hand that is cancelled, cut short or unreadable.
    struct Case {
        std::string text;
        std::string reason;
        int line;
        bool other_game;
    };
    const std::string table = "\nTable 'T' 6-max Seat #1 is the button\nSeat 1: a ($1 in chips)\n";
    const Case cases[] = {
        {"PokerStars Hand #9:  Razz Limit ($1/$2 USD) - 2020/01/01 1:00:00 ET" + table,
         "jeu non suivi (ni hold'em ni omaha)", 1, true},
        {"PokerStars Hand #9:  Hold'em No Limit - 2020/01/01" + table, "blindes introuvables dans l'en-tête", 1, false},
        {"Full Tilt Poker Game #9: Hold'em ($1/$2)" + table, "en-tête de main PokerStars non reconnu", 1, false},
        {"PokerStars Hand #9:  Hold'em No Limit ($1/$2) - 2020\nSeat 1: a ($1 in chips)\n", "ligne de table attendue",
         2, false},
        {"PokerStars Hand #9:  Hold'em No Limit ($1/$2) - 2020" + table + "a: posts small blind $1\n\na: folds\n",
         "main incomplète : pas de résumé", 6, false},
        {"PokerStars Hand #9:  Hold'em No Limit ($1/$2) - 2020" + table + "Hand cancelled\n*** SUMMARY ***\n",
         "main annulée", 4, false},
        {"PokerStars Hand #9:  Hold'em No Limit ($1/$2) - 2020" + table +
             "Uncalled bet ($1) returned to zed\n"
             "*** SUMMARY ***\n",
         "mise non suivie illisible", 4, false},
        // a number that is no seat must not become one (it would overflow an int)
        {"PokerStars Hand #9:  Hold'em No Limit ($1/$2) - 2020\nTable 'T' 6-max Seat #99999999999 is the button\n"
         "Seat 99999999999: a ($1 in chips)\n",
         "aucun joueur assis", 3, false},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parse_pokerstars_hand(c.text);
        // Fatal on purpose: std::get below would throw if the hand had been read.
        ASSERT_TRUE(std::holds_alternative<HandSkipped>(outcome)) << c.text;
        const auto& skipped = std::get<HandSkipped>(outcome);
        EXPECT_EQ(skipped.reason, c.reason) << c.text;
        EXPECT_EQ(skipped.line, c.line) << c.text;
        EXPECT_EQ(skipped.other_game, c.other_game) << c.text;
    }
}

// Ann posts $1.50 where the big blind is $1, so $0.50 of it is dead and does not count towards her
// raise to $100. The live $1 does, which gives 100.5 and not 101.5.
TEST(PokerStarsParser, CashOutsRunItTwiceAndDeadBlindsCountAsWrittenWithCrlf) {
    std::string text = pokerstars_hand("7", {"Ann", "Bob", "Cid"}, 1,
                                       "Bob: posts small blind $0.50\n"
                                       "Cid: posts big blind $1\n"
                                       "Ann: posts small & big blinds $1.50\n"
                                       "*** HOLE CARDS ***\n"
                                       "Ann: raises $99 to $100 and is all-in\n"
                                       "Bob: folds\n"
                                       "Cid: calls $99 and is all-in\n"
                                       "Ann cashed out the hand for $80.10 | Cash Out Fee $0.80\n"
                                       "*** FIRST FLOP *** [2c 7d 9h]\n"
                                       "*** FIRST TURN *** [2c 7d 9h] [Ts]\n"
                                       "*** FIRST RIVER *** [2c 7d 9h Ts] [Js]\n"
                                       "*** SECOND FLOP *** [3c 8d Qh]\n"
                                       "*** SECOND TURN *** [3c 8d Qh] [Ks]\n"
                                       "*** SECOND RIVER *** [3c 8d Qh Ks] [As]\n"
                                       "*** FIRST SHOW DOWN ***\n"
                                       "Cid collected $100.50 from pot\n"
                                       "Cid collected $100 from pot\n");
    std::string crlf;
    // Turns each line end into CRLF, so names, amounts and street lines must all be read without
    // the trailing carriage return.
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Hand hand = parsed(parse_pokerstars_hand(crlf));
    EXPECT_TRUE(hand.showdown);
    // The board is run twice, with six street lines in the text, yet the hand still has three
    // streets.
    EXPECT_EQ(hand.streets_dealt, 3);
    EXPECT_DOUBLE_EQ(invested(hand, 0), 100.5);  // $0.50 dead, $100 live in total
    // What Ann cashed out counts as collected, as written: the $0.80 fee is not taken off again.
    EXPECT_DOUBLE_EQ(hand.players[0].collected, 80.10);
    // The two pots of the two boards add up: 100.50 + 100.
    EXPECT_DOUBLE_EQ(hand.players[2].collected, 200.5);
}

TEST(WinamaxParser, ReadsCashTournamentAndExpressoHands) {
    // The same play as in the first PokerStars test, without a line that returns Ann's last bet.
    // She puts in 3 + 4 = 7 and collects 0.50 + 3 + 3 + 4 = 10.50, where PokerStars has 3 and
    // 6.50.
    const std::string body =
        "*** ANTE/BLINDS ***\n"
        "Zoé B posts small blind 0.50€\n"
        "Cid posts big blind 1€\n"
        "Dealt to Cid [Ah Kd]\n"
        "*** PRE-FLOP ***\n"
        "Ann raises 2€ to 3€\n"
        "Zoé B folds\n"
        "Cid calls 2€\n"
        "*** FLOP *** [2c 7d 9h]\n"
        "Cid checks\n"
        "Ann bets 4€\n"
        "Cid folds\n"
        "Ann collected 10.50€ from pot\n";
    struct Case {
        std::string kind;
        FormatScope format;
    };
    // An expresso is also written as a tournament, with "Expresso" in its quoted name. Telling it
    // apart from the second case must not rest on the word "Tournament".
    const Case cases[] = {
        {"CashGame", FormatScope::cash_game},
        {"Tournament \"Sunday Surprise\" buyIn: 9€ + 1€ level: 4", FormatScope::tournament},
        {"Tournament \"Expresso Nitro\" buyIn: 4.60€ + 0.40€ level: 1", FormatScope::expresso},
    };
    for (const Case& c : cases) {
        const Hand hand = parsed(parse_winamax_hand(winamax_hand("5-6-7", {"Ann", "Zoé B", "Cid"}, 1, body, c.kind)));
        EXPECT_EQ(hand.format, c.format) << c.kind;
        EXPECT_EQ(hand.hand_id, "5-6-7");
        EXPECT_EQ(hand.table_name, "Bêta 03");
        ASSERT_EQ(hand.players.size(), 3u);
        EXPECT_EQ(hand.players[1].name, "Zoé B");
        EXPECT_EQ(hand.streets_dealt, 1);
        // Winamax writes no uncalled bet: Ann collects her 4€ that nobody called with the pot.
        EXPECT_DOUBLE_EQ(invested(hand, 0), 7);
        EXPECT_DOUBLE_EQ(hand.players[0].collected, 10.5);
        EXPECT_EQ(hand.players[*hand.hero].name, "Cid");
    }
}

// Cid, in the big blind, has only been called when he puts in more. Winamax writes "bets", but the
// blind is already a bet to beat, so the action must count as a raise.
TEST(WinamaxParser, ReadsAntesAndARaiseWrittenAsABet) {
    // The header's three amounts are ante, small blind and big blind, and Bob's seat has a bounty
    // after his stack.
    const std::string text =
        "Winamax Poker - Tournament \"KO\" buyIn: Ticket level: 7 - HandId: #1-2-3 - Holdem no limit (10/60/120) - "
        "2010/10/26 21:05:10 UTC\n"
        "Table: 'KO(1468666)#118' 9-max (real money) Seat #1 is the button\n"
        "Seat 1: Ann (2000)\nSeat 2: Bob (2000, 5€ bounty)\nSeat 3: Cid (2000)\n"
        "*** ANTE/BLINDS ***\nAnn posts ante 10\nBob posts ante 10\nCid posts ante 10\n"
        "Bob posts small blind 60\nCid posts big blind 120\n"
        "*** PRE-FLOP ***\nAnn calls 120\nBob folds\nCid bets 292.50\nAnn calls 292.50\n"
        "*** FLOP *** [5h 3c 9d]\nCid bets 800\nAnn folds\nCid collected 1875 from pot\n"
        "*** SUMMARY ***\n";
    const Hand hand = parsed(parse_winamax_hand(text));
    // The identifier appears only in the table name, between the parentheses.
    EXPECT_EQ(hand.tournament_id, "1468666");
    EXPECT_DOUBLE_EQ(hand.small_blind, 60);
    EXPECT_DOUBLE_EQ(hand.big_blind, 120);
    // Three antes, two blinds, a call and a fold come first, which makes this bet index 7.
    EXPECT_EQ(hand.actions[7].kind, ActionKind::raise);
    // The 292.50 comes on top of what was already in: Ann has 10 of ante, 120 called and 292.50
    // more, 422.5 in all.
    EXPECT_DOUBLE_EQ(invested(hand, 0), 10 + 120 + 292.5);
    // Cid's 412.5 is the 120 blind plus 292.50. Reading the bet as a total would lose the blind.
    EXPECT_DOUBLE_EQ(invested(hand, 2), 10 + 412.5 + 800);  // its 800 nobody called are in what it collected
}

TEST(WinamaxParser, SkipsWithAReason) {
    struct Case {
        std::string header;
        std::string reason;
        bool other_game;
    };
    // A stud hand is another game, a freeroll is an unknown kind of hand, and the last header has
    // no HandId. Only the first sets other_game.
    const Case cases[] = {
        {"Winamax Poker - CashGame - HandId: #1-2-3 - Stud limit (1/2) - 2020", "jeu non suivi (ni hold'em ni omaha)",
         true},
        {"Winamax Poker - Freeroll - HandId: #1 - Holdem no limit (1/2) - 2020", "type de partie Winamax non reconnu",
         false},
        {"Winamax Poker - CashGame - Holdem no limit (1/2) - 2020", "numéro de main introuvable", false},
    };
    for (const Case& c : cases) {
        // The text ends after the table line, with no seats and no summary. The reason reported
        // must still be the header's, which comes first.
        const ParseOutcome outcome = parse_winamax_hand(c.header + "\nTable: 'T' 2-max Seat #1 is the button\n");
        ASSERT_TRUE(std::holds_alternative<HandSkipped>(outcome)) << c.header;
        EXPECT_EQ(std::get<HandSkipped>(outcome).reason, c.reason);
        EXPECT_EQ(std::get<HandSkipped>(outcome).other_game, c.other_game);
    }
}

}  // namespace
}  // namespace velarin
