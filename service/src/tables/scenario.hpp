#pragma once
// The scenario: the tables, windows, players, profiles, hands and folders the stand-in serves.
// Fields the pages read but the service never interprets (categories, confidence, seats) pass through
// as given, so a scenario can also describe malformed records for the pages' tests.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "store.hpp"

namespace velarin {

struct MetricSeed {
    double numerator = 0;
    double denominator = 0;
    bool defined = true;
};

struct KeyActionSeed {
    Json action_id;
    std::string label;
    std::int64_t occurrences = 0;
};

struct ProfileSeed {
    Json fields;  // preflop_category, postflop_category, profile_confidence, key_action_subtags as given
    std::vector<std::pair<std::string, MetricSeed>> metrics;  // in scenario order
    bool consultation = true;
    std::optional<bool> reliable;  // absent: reliable from the scenario's reliable_hands on
    std::vector<KeyActionSeed> key_actions;
};

struct PlayerSeed {
    Json player_id;  // string or number, kept as issued
    std::string name;
    Json seat;
    std::int64_t hands = 0;
    std::optional<ProfileSeed> profile;  // absent: "profile" null in the matches
};

struct WindowSeed {
    std::optional<std::int64_t> handle;  // fixed handle: always matched, no real window needed
    std::string title;
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

struct HandSeed {
    std::string storage_hand_id;
    std::string hand_id;
    std::string canonical_hand_id;
    std::optional<std::string> hand_date;
    Json hero_cards;  // null or two card texts
    bool favorite_available = true;
    std::optional<FavoriteSeed> favorite;
};

struct TableSeed {
    std::string room;
    std::string table_identifier;
    std::string table_name;
    std::string executable;
    Json match_fields;  // format_scope, hero_seat, seat_capacity as given
    WindowSeed window;
    std::vector<PlayerSeed> players;
    std::vector<HandSeed> hands;  // oldest first; the last one is the table's last hand
    bool managed = true;          // listed in the table management
};

struct RoomSeed {
    std::vector<std::string> candidates;
};

struct NoteSeed {
    std::string player_key;
    std::string text;
};

struct Scenario {
    std::vector<TableSeed> tables;
    std::map<std::string, RoomSeed> rooms;
    std::vector<NoteSeed> notes;
    bool history_import_in_progress = false;
    std::int64_t hand_interval_ms = 0;  // 0: hands end only on request
    std::uint32_t seed = 1;
    std::int64_t reliable_hands = 100;
};

inline constexpr const char* kRooms[] = {"winamax", "pokerstars"};

// The key under which a player's note is stored: the id's text, or the decimal text of a numeric id.
std::string player_key(const Json& player_id);

Result<Scenario> parse_scenario(const Json& document);
Result<Scenario> load_scenario_file(const std::string& path);

}  // namespace velarin
