#pragma once
// The players' hands per format, as the window matches ask for them on every build: kept in memory and, when
// hands are stored, asked again only for the players seated in those hands.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "history_store.hpp"

namespace velarin {

class HandCountCache {
public:
    explicit HandCountCache(HistoryStore& history) : history_(history) {}

    // Forgets the counts of the players seated in the hands stored since the last call; returns the latest hand row.
    std::int64_t follow();
    // As HistoryStore::hand_counts: the players with hands in `format`, the others left out.
    std::map<std::string, std::int64_t> hand_counts(const std::vector<std::string>& player_ids, FormatScope format);
    // Forgets every count (the histories were cleared).
    void clear();

private:
    HistoryStore& history_;
    std::int64_t followed_row_ = 0;
    std::map<std::pair<std::string, FormatScope>, std::int64_t> counts_;  // 0: no hand in the format
};

}  // namespace velarin
