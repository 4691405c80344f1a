#pragma once
// From the raw text of one hand to the hand model: the room's parser, or the reason it was skipped.
#include <string>
#include <string_view>
#include <variant>

#include "hand.hpp"

namespace velarin {

// Why a hand was not imported. `game_skipped` marks hands of games we do not follow (stud, draw…), counted apart.
struct HandSkipped {
    std::string reason;
    int line = 1;  // line within the hand where reading stopped, from 1
    bool other_game = false;
};

using ParseOutcome = std::variant<Hand, HandSkipped>;

// `text` is UTF-8 (see decoding.hpp), one hand, lines ended by LF or CRLF.
ParseOutcome parse_pokerstars_hand(std::string_view text);
ParseOutcome parse_winamax_hand(std::string_view text);
ParseOutcome parse_hand(Room room, std::string_view text);

}  // namespace velarin
