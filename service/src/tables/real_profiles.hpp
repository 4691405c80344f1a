#pragma once
// The PlayerProfile record the pages read, for a player of the imported histories: statistics with their proofs
// straight from the counts, and the readings over them.
#include "hand.hpp"
#include "json.hpp"
#include "player_totals.hpp"

namespace velarin {

Json real_profile(const PlayerTotals& totals, FormatScope format);

// "cash_game", "tournament" or "expresso"; nullopt for anything else.
std::optional<FormatScope> parse_format_scope(const std::string& text);

}  // namespace velarin
