/*
 * Picks the parser by room: Winamax has its own, otherwise PokerStars.
 */
#include "history_parser.hpp"

namespace velarin {

ParseOutcome parse_hand(Room room, std::string_view text) {
    return room == Room::winamax ? parse_winamax_hand(text) : parse_pokerstars_hand(text);
}

}  // namespace velarin
