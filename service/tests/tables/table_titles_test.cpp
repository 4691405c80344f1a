/*
 * Checks how a window title is turned into a room and a table name, or refused. A single table of
 * cases pairs each title with the expected result, and one loop compares them all. The accepted
 * names must be spelled as the hand histories spell them, because a window finds its hands through
 * that name.
 */
#include <gtest/gtest.h>

#include "table_titles.hpp"

namespace velarin {
namespace {

TEST(TableTitles, RealTitleFormsNameTheTableAsItsHistoriesDo) {
    struct Case {
        const char* title;
        // Empty when the title must be refused.
        std::optional<TitledTable> table;
    };
    // These two helpers fill in the room, so that a case states just the table name it expects.
    const auto stars = [](const char* name) { return TitledTable{"pokerstars", name}; };
    const auto winamax = [](const char* name) { return TitledTable{"winamax", name}; };
    // For a tournament the expected name is the tournament number and the table number joined by a
    // space: "Tournament 3117470426 Table 12 - ..." gives "3117470426 12", and any text before
    // "Tournament" is dropped. A Winamax name runs from after "Winamax " to the first " / ".
    const Case cases[] = {
        // PokerStars cash, tournament and Spin & Go tables (the client names the player logged in last)
        {"Halley II - $0.05/$0.10 USD - No Limit Hold'em - Logged In as Hero", stars("Halley II")},
        {"Alpha II - €0.50/€1 EUR - Pot Limit Omaha - Logged In As Ann Marie", stars("Alpha II")},
        {"Aludra V - 25/50 Play Money - No Limit Hold'em - Logged In as Bob", stars("Aludra V")},
        {"Tournament 3117470426 Table 12 - Blinds 100/200 Ante 25 - No Limit Hold'em - Logged In as Hero",
         stars("3117470426 12")},
        {"$3.30 NLHE [Turbo] - Tournament 1537004521 Table 159 - Blinds 10/20 - Logged In as Hero",
         stars("1537004521 159")},
        {"Spin & Go $5 - Tournament 3201119874 Table 1 - Blinds 10/20 - Logged In as Hero", stars("3201119874 1")},
        // Winamax cash, tournament and Expresso tables; a table's own name may hold " - "
        {"Winamax Nice 05 / Holdem no limit / 0,01€ - 0,02€", winamax("Nice 05")},
        {"Winamax Göttingen 04 / Omaha pot limit / 0,05€ - 0,10€", winamax("Göttingen 04")},
        {"Winamax Freeroll 150€(5142226)#348 / Holdem no limit / Niveau 7 : 100-200 (25)",
         winamax("Freeroll 150€(5142226)#348")},
        {"Winamax KING 5 - Stade 2C(1468666)#118 / Holdem no limit / Niveau 3 : 40-80",
         winamax("KING 5 - Stade 2C(1468666)#118")},
        {"Winamax Expresso(412325547)#0 / Holdem no limit / Niveau 1 : 10-20", winamax("Expresso(412325547)#0")},
        // Refused: lobbies, cashiers, other programs, titles cut short
        {"", std::nullopt},
        {"PokerStars Lobby - Logged In as Hero", std::nullopt},
        {"Halley II - $0.05/$0.10 USD - No Limit Hold'em", std::nullopt},
        {"Halley II - $0.05/$0.10 USD - No Limit Hold'em - Logged In as ", std::nullopt},
        {" - $0.05/$0.10 USD - No Limit Hold'em - Logged In as Hero", std::nullopt},
        {"Winamax Poker", std::nullopt},
        {"Winamax Nice 05", std::nullopt},
        {"Winamax  / Holdem no limit / 0,01€ - 0,02€", std::nullopt},
        {"winamax Nice 05 / Holdem no limit / 0,01€ - 0,02€", std::nullopt},
        {"Nice 05 / Holdem no limit / 0,01€ - 0,02€", std::nullopt},
        {"Mozilla Firefox", std::nullopt},
    };
    // The title is added to the message because the loop gives no other hint of which case failed.
    for (const Case& c : cases) EXPECT_EQ(table_from_title(c.title), c.table) << c.title;
}

}  // namespace
}  // namespace velarin
