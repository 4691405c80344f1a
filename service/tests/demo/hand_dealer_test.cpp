// The demo's hands must be what the rooms' clients write: our own parsers read every one of them, whole, with
// the table, the seats and the hero the demo dealt, and the chips add up.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "hand_dealer.hpp"
#include "hand_splitter.hpp"
#include "hand_statistics.hpp"
#include "history_parser.hpp"

namespace velarin {
namespace {

// Builds a demo game whose hero is the last seat in the list. A cash game keeps the blinds and
// stack DemoGame starts with, and a tournament gets 50/100 and 15000 chips.
DemoGame game(const std::string& room, const std::string& table, std::optional<DemoTournament> tournament, int capacity,
              std::vector<DemoSeat> seats) {
    DemoGame game;
    game.room = room;
    game.table_name = table;
    game.seat_capacity = capacity;
    // Read this before the seats are moved away on the next statement. The list must not be empty,
    // since back() needs an element.
    game.hero_seat = seats.back().seat;
    game.seats = std::move(seats);
    game.tournament = std::move(tournament);
    if (game.tournament) {
        game.small_blind = 50;
        game.big_blind = 100;
        game.stack = 15000;
    }
    return game;
}

TEST(DemoHands, EveryDealtHandReadsBackAsTheTableDealtIt) {
    struct Case {
        DemoGame game;
        FormatScope format;
    };
    // Seat 3 is left empty and the names hold an accent, a space, an underscore and a colon.
    // "Mimi: Tight" is the hard one, because PokerStars also puts a colon between a name and its
    // action.
    const std::vector<DemoSeat> six = {
        {1, "Lulu_Fish"}, {2, "PapyRelance"}, {4, "Gégé 33"}, {5, "Mimi: Tight"}, {6, "Hero"}};
    const std::vector<DemoSeat> three = {{1, "Turbo_Lolo"}, {3, "Hero"}};
    const Case cases[] = {
        {game("pokerstars", "Halley II", std::nullopt, 9, six), FormatScope::cash_game},
        {game("pokerstars", "3117470426 7", DemoTournament{"3117470426", "Sunday Storm", "$10+$1 USD"}, 9, six),
         FormatScope::tournament},
        {game("winamax", "Nice 05", std::nullopt, 6, six), FormatScope::cash_game},
        {game("winamax", "KING 5 - Stade 2C(1468666)#118",
              DemoTournament{"1468666", "KING 5 - Stade 2C", "4.50€ + 0.50€"}, 6, six),
         FormatScope::tournament},
        {game("winamax", "Expresso Nitro(412325541)#0", DemoTournament{"412325541", "Expresso Nitro", "4.75€ + 0.25€"},
              3, three),
         FormatScope::expresso},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.room + " " + c.game.table_name);
        HandDealer dealer(c.game, 7);
        std::string file;
        for (int i = 0; i < 300; ++i) file += dealer.deal(1700000000000 + i, "2026/12/14 21:05:09");
        const Room room = c.game.room == "pokerstars" ? Room::pokerstars : Room::winamax;
        // The second argument marks the last read of a file, so the final hand counts even if
        // nothing after it shows that it is complete.
        const SplitResult split = split_hands(file, true);
        ASSERT_EQ(split.hands.size(), 300u);
        std::set<std::string> numbers;
        int flops = 0, showdowns = 0, raised = 0;
        for (const HandChunk& chunk : split.hands) {
            const auto outcome = parse_hand(room, std::string_view(file).substr(chunk.offset, chunk.size));
            // The message is built only when the assertion fails. That matters because
            // std::get<HandSkipped> would throw on a hand that was read.
            ASSERT_TRUE(std::holds_alternative<Hand>(outcome)) << std::get<HandSkipped>(outcome).reason << "\n"
                                                               << file.substr(chunk.offset, chunk.size);
            const Hand& hand = std::get<Hand>(outcome);
            // The set drops repeats, so its size of 300 at the end proves that no two hands share
            // a number.
            numbers.insert(hand.hand_id);
            EXPECT_EQ(hand.table_name, c.game.table_name);
            EXPECT_EQ(hand.seat_capacity, c.game.seat_capacity);
            EXPECT_EQ(hand.format, c.format);
            EXPECT_DOUBLE_EQ(hand.big_blind, c.game.tournament ? 100 : 0.10);
            ASSERT_EQ(hand.players.size(), c.game.seats.size());
            // Players must come back in the order they were dealt in, since both lists are
            // compared index by index.
            for (std::size_t i = 0; i < hand.players.size(); ++i) {
                EXPECT_EQ(hand.players[i].seat, c.game.seats[i].seat);
                EXPECT_EQ(hand.players[i].name, c.game.seats[i].name);
            }
            ASSERT_TRUE(hand.hero);
            // hero is an index into players, not a seat number. With seats 1 and 3, the hero of
            // seat 3 is at index 1.
            EXPECT_EQ(hand.players[*hand.hero].seat, c.game.hero_seat);
            EXPECT_EQ(hand.players[*hand.hero].cards.size(), 2u);
            // No rake: what the players put in is what the winner takes.
            double balance = 0;
            for (std::size_t i = 0; i < hand.players.size(); ++i) {
                // A bet nobody called does not upset the sum: it is either given back, and so not
                // invested, or counted on both sides.
                balance += hand.players[i].collected - invested(hand, i);
            }
            EXPECT_NEAR(balance, 0, 1e-9) << file.substr(chunk.offset, chunk.size);
            flops += hand.streets_dealt > 0;
            showdowns += hand.showdown;
            for (const PlayerHandCounts& counts : hand_statistics(hand)) {
                // This counts players rather than hands: a hand where two players raised before
                // the flop adds 2.
                raised += counts.counts[*statistic_index("pfr")].numerator > 0;
            }
        }
        EXPECT_EQ(numbers.size(), 300u);
        // The statistics have something to count: flops, showdowns, raises before the flop.
        EXPECT_GT(flops, 30);
        // These are low floors over 300 hands, there to catch a dealer whose hands all end before
        // the streets or the raises.
        EXPECT_GT(showdowns, 10);
        EXPECT_GT(raised, 15);
    }
}

}  // namespace
}  // namespace velarin
