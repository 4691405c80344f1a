#pragma once
// The tables as play moves them: each ended hand adds a hand to the table's history, raises its counters
// and moves its players' counts, statistics and key actions.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hand_count_cache.hpp"
#include "history_store.hpp"
#include "scenario.hpp"
#include "store.hpp"

namespace velarin {

struct LiveMetric {
    std::string id;
    MetricSeed counts;
};

struct LivePlayer {
    PlayerSeed seed;
    std::int64_t hands = 0;
    std::vector<LiveMetric> metrics;
    std::vector<KeyActionSeed> key_actions;
};

struct LiveTable {
    TableSeed seed;
    std::string key;  // "{room}:{table_identifier}"
    TableCounters counters;
    std::vector<LivePlayer> players;
};

class LiveTables {
public:
    // Takes the scenario's tables; stores its hands, notes and counters that are not stored yet.
    void load(const Scenario& scenario, Store& store);
    void end_hand(std::size_t index, Store& store);

    const std::vector<LiveTable>& tables() const { return tables_; }
    bool knows_player(const std::string& key) const;

    // The MatchedTable record (players with profiles and notes) of one table. A player found in the imported
    // histories is shown with his real profile in the table's format.
    Json matched_table(const LiveTable& table, Store& store, HistoryStore& history) const;
    // What that record is made of, notes aside, beyond the table's own state, which only end_hand() and load()
    // change: the table, its counters and, per player, his hands in the histories.
    std::string fingerprint(const LiveTable& table, HandCountCache& counts) const;

private:
    Json player_record(const LivePlayer& player, Store& store) const;
    static std::optional<FormatScope> format_of(const LiveTable& table);
    static std::optional<Json> real_player_record(const LiveTable& table, const LivePlayer& player, Store& store,
                                                  HistoryStore& history);

    std::vector<LiveTable> tables_;
    std::int64_t reliable_hands_ = 100;
    std::mt19937 random_{1};
};

}  // namespace velarin
