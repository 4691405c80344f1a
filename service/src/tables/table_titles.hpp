#pragma once
// The table a poker client's window shows, read from the window's title as the PokerStars and Winamax clients
// write it. The title names the table as its hand histories do; the rest (seats, players, hero) comes from them.
#include <optional>
#include <string>
#include <string_view>

namespace velarin {

struct TitledTable {
    std::string room;        // "pokerstars" or "winamax"
    std::string table_name;  // as the room's hand histories write it
    bool operator==(const TitledTable&) const = default;
};

// Nullopt for a title of neither form (a lobby, a cashier, any other program).
std::optional<TitledTable> table_from_title(std::string_view title);

}  // namespace velarin
