#pragma once
// Small hands of our own, written as the rooms' clients write them, for the parsers' and statistics' tests.
#include <string>
#include <string_view>
#include <vector>

namespace velarin::testing {

// A PokerStars cash hand at $0.50/$1 on a 6-max table: seats 1.. in order of `names`, $100 each, the button on
// `button`; `body` holds the lines from the blinds on (the summary line is added).
inline std::string pokerstars_hand(std::string_view id, const std::vector<std::string>& names, int button,
                                   std::string_view body) {
    std::string text = "PokerStars Hand #" + std::string(id) +
                       ":  Hold'em No Limit ($0.50/$1 USD) - 2024/05/01 20:00:00 ET\n"
                       "Table 'Alpha II' 6-max Seat #" +
                       std::to_string(button) + " is the button\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "Seat " + std::to_string(i + 1) + ": " + names[i] + " ($100 in chips)\n";
    }
    text += body;
    text += "*** SUMMARY ***\nTotal pot $0 | Rake $0\n";
    return text;
}

// The same hand for Winamax: `body` in Winamax's words ("Ann raises 2 to 3").
inline std::string winamax_hand(std::string_view id, const std::vector<std::string>& names, int button,
                                std::string_view body, std::string_view kind = "CashGame") {
    std::string text = "Winamax Poker - " + std::string(kind) + " - HandId: #" + std::string(id) +
                       " - Holdem no limit (0.50€/1€) - 2024/05/01 20:00:00 UTC\n"
                       "Table: 'Bêta 03' 6-max (real money) Seat #" +
                       std::to_string(button) + " is the button\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "Seat " + std::to_string(i + 1) + ": " + names[i] + " (100€)\n";
    }
    text += body;
    text += "*** SUMMARY ***\nTotal pot 0€ | Rake 0€\n";
    return text;
}

}  // namespace velarin::testing
