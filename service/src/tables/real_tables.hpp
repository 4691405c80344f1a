#pragma once
// Real tables: a poker client's window matched to the table its title names, with the seats, the hero and the
// players of that table's latest hands.
#include <optional>
#include <string>

#include "hand_count_cache.hpp"
#include "history_store.hpp"
#include "json.hpp"
#include "store.hpp"

namespace velarin {

// The TablePlayer record of a player of the imported histories: his hands and profile in `format`, and his note.
Json real_player_record(const std::string& room, const std::string& name, const Json& seat, FormatScope format,
                        Store& store, HistoryStore& history);

// What the record of the table a window's title names is made of, notes aside: its latest hand and, per seat, the
// player's hands. The same text and notes mean the same record; nullopt when real_matched_table has none.
std::optional<std::string> real_table_fingerprint(const std::string& title, HistoryStore& history,
                                                  HandCountCache& counts);

// The MatchedTable record of the table a window's title names; nullopt when the title is of no known form or the
// table has no hand yet.
std::optional<Json> real_matched_table(const std::string& title, Store& store, HistoryStore& history);

}  // namespace velarin
