/*
 * Reads a scenario from JSON into plain seed structures, checking it on the way.
 * load_scenario_file() reads and parses the text, then parse_scenario() walks the document from
 * tables down to windows, players, profiles and hands. Each parser receives the path of its
 * element, such as "tables[0].players[2]", to name the place in an error. The first fault throws,
 * and parse_scenario() turns it into a failed Result, so a caller gets a whole scenario or none.
 */
#include "scenario.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include "paths.hpp"
#include "text.hpp"

namespace velarin {

namespace {

// Thrown by the parsers below and caught in parse_scenario(), so it does not leave this file.
struct ScenarioError {
    std::string text;
};

// Being noreturn, it lets the code after a failed check rely on the checked condition.
[[noreturn]] void invalid(const std::string& where, const std::string& what) {
    throw ScenarioError{where + ": " + what};
}

// Returns a reference into the object, which must outlive it. A member that is present but null is
// returned like any other; its type is for the caller to check.
const Json& member(const Json& object, const std::string& key, const std::string& where) {
    if (!object.is_object() || !object.contains(key)) invalid(where, "missing \"" + key + "\"");
    return object.at(key);
}

std::string text_member(const Json& object, const std::string& key, const std::string& where) {
    const Json& value = member(object, key, where);
    if (!value.is_string()) invalid(where, "\"" + key + "\" must be a string");
    return value.get<std::string>();
}

// The test is on how the number is stored, so 5 passes and 5.0 is refused.
std::int64_t integer(const Json& value, const std::string& where) {
    if (!value.is_number_integer()) invalid(where, "must be an integer");
    return value.get<std::int64_t>();
}

// The fallback stands in for an absent member only: one that is present as null or as text is
// still an error. Without a fallback the member is required.
std::int64_t integer_member(const Json& object, const std::string& key, const std::string& where,
                            std::optional<std::int64_t> fallback = std::nullopt) {
    if (fallback && (!object.contains(key))) return *fallback;
    return integer(member(object, key, where), where + "." + key);
}

// A count the service raises by one as hands are played: it must stay a safe integer for the pages.
std::int64_t count_member(const Json& object, const std::string& key, const std::string& where,
                          std::optional<std::int64_t> fallback = std::nullopt) {
    // This is 2^53 - 1, the largest integer JavaScript counts exactly.
    constexpr std::int64_t kMaxSafeInteger = 9007199254740991;
    const std::int64_t value = integer_member(object, key, where, fallback);
    if (value < 0 || value > kMaxSafeInteger) invalid(where + "." + key, "must be an integer from 0 to 2^53 - 1");
    return value;
}

ProfileSeed parse_profile(const Json& profile, const std::string& where) {
    if (!profile.is_object()) invalid(where, "must be an object or null");
    ProfileSeed seed;
    seed.fields = Json::object();
    // Copied without a type check, and an absent field stays absent instead of becoming null.
    for (const char* key : {"preflop_category", "postflop_category", "profile_confidence", "key_action_subtags"}) {
        if (profile.contains(key)) seed.fields[key] = profile.at(key);
    }
    // Must be collected before the metrics, because each metric looks up its own id here to set
    // its defined flag. An id listed here without a metric has no effect.
    std::set<std::string> undefined;
    if (profile.contains("undefined")) {
        for (const Json& id : profile.at("undefined")) {
            if (!id.is_string()) invalid(where + ".undefined", "must hold strings");
            undefined.insert(id.get<std::string>());
        }
    }
    if (profile.contains("metrics")) {
        const Json& metrics = profile.at("metrics");
        if (!metrics.is_object()) invalid(where + ".metrics", "must be an object");
        for (const auto& [id, pair] : metrics.items()) {
            const std::string at = where + ".metrics." + short_prefix(id);
            // The size is checked before the elements are read. A pair [12, 40] becomes numerator
            // 12 and denominator 40, defined unless its id is in the set above.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number()) {
                invalid(at, "must be [numerator, denominator]");
            }
            seed.metrics.emplace_back(
                id, MetricSeed{pair[0].get<double>(), pair[1].get<double>(), !undefined.contains(id)});
        }
    }
    if (profile.contains("consultation")) {
        if (!profile.at("consultation").is_boolean()) invalid(where + ".consultation", "must be a boolean");
        seed.consultation = profile.at("consultation").get<bool>();
    }
    if (profile.contains("reliable")) {
        if (!profile.at("reliable").is_boolean()) invalid(where + ".reliable", "must be a boolean");
        seed.reliable = profile.at("reliable").get<bool>();
    }
    if (profile.contains("key_actions")) {
        std::size_t index = 0;
        for (const Json& action : profile.at("key_actions")) {
            const std::string at = where + ".key_actions[" + std::to_string(index++) + "]";
            KeyActionSeed key_action;
            // Taken in whatever JSON type it has, while the label must be a string and the
            // occurrences a count.
            key_action.action_id = member(action, "action_id", at);
            key_action.label = text_member(action, "label", at);
            key_action.occurrences = count_member(action, "occurrences", at);
            seed.key_actions.push_back(std::move(key_action));
        }
    }
    return seed;
}

PlayerSeed parse_player(const Json& player, const std::string& where) {
    PlayerSeed seed;
    seed.player_id = member(player, "player_id", where);
    // The id keeps its JSON type in the seed; player_key() turns it into text where a key is
    // needed.
    if (!seed.player_id.is_string() && !seed.player_id.is_number_integer()) {
        invalid(where + ".player_id", "must be a string or an integer");
    }
    seed.name = text_member(player, "name", where);
    seed.seat = member(player, "seat", where);
    seed.hands = count_member(player, "hands", where, 0);
    // An absent profile and a null one mean the same: the seed's profile stays empty.
    if (player.contains("profile") && !player.at("profile").is_null()) {
        seed.profile = parse_profile(player.at("profile"), where + ".profile");
    }
    return seed;
}

HandSeed parse_hand(const Json& hand, const std::string& where) {
    HandSeed seed;
    seed.storage_hand_id = text_member(hand, "storage_hand_id", where);
    seed.hand_id = text_member(hand, "hand_id", where);
    // Falls back on the storage id, which is why that one is read first.
    seed.canonical_hand_id =
        hand.contains("canonical_hand_id") ? text_member(hand, "canonical_hand_id", where) : seed.storage_hand_id;
    if (hand.contains("hand_date") && !hand.at("hand_date").is_null()) {
        seed.hand_date = text_member(hand, "hand_date", where);
    }
    // An absent member becomes null, so hero_cards has a value in either case.
    seed.hero_cards = hand.value("hero_cards", Json(nullptr));
    if (hand.contains("favorite_status")) {
        const std::string status = text_member(hand, "favorite_status", where);
        if (status != "known" && status != "unavailable")
            invalid(where, "\"favorite_status\" must be known or unavailable");
        seed.favorite_available = status == "known";
    }
    if (hand.contains("favorite")) {
        const Json& favorite = hand.at("favorite");
        const std::string at = where + ".favorite";
        FavoriteSeed fav;
        // member() also proves that the favorite is an object, which the reads below rely on.
        if (!member(favorite, "is_favorite", at).is_boolean()) invalid(at, "\"is_favorite\" must be a boolean");
        fav.is_favorite = favorite.at("is_favorite").get<bool>();
        fav.generation = integer_member(favorite, "generation", at, 1);
        fav.revision = count_member(favorite, "revision", at, 0);
        // A revision above 0 means the favorite was changed, so its time is then required. At
        // revision 0 an updated_at in the document is not read.
        if (fav.revision > 0) fav.updated_at = text_member(favorite, "updated_at", at);
        seed.favorite = fav;
    }
    return seed;
}

WindowSeed parse_window(const Json& window, const std::string& where) {
    WindowSeed seed;
    seed.title = text_member(window, "title", where);
    // No fallback here: without the member the handle stays empty, which is how a window without a
    // fixed handle is told apart.
    if (window.contains("handle")) seed.handle = integer_member(window, "handle", where);
    seed.left = integer_member(window, "left", where, 0);
    seed.top = integer_member(window, "top", where, 0);
    seed.width = integer_member(window, "width", where, 800);
    seed.height = integer_member(window, "height", where, 560);
    // The defaults of 800 by 560 pass; this refuses a given zero or negative size.
    if (seed.width <= 0 || seed.height <= 0) invalid(where, "width and height must be positive");
    return seed;
}

TableSeed parse_table(const Json& table, const std::string& where) {
    TableSeed seed;
    seed.room = text_member(table, "room", where);
    seed.table_identifier = text_member(table, "table_identifier", where);
    if (seed.table_identifier.empty()) invalid(where, "\"table_identifier\" must not be empty");
    seed.table_name = table.contains("table_name") ? text_member(table, "table_name", where) : seed.table_identifier;
    seed.executable = text_member(table, "executable", where);
    seed.match_fields = Json::object();
    for (const char* key : {"format_scope", "hero_seat", "seat_capacity"}) {
        // These three must be present, but any value is accepted, null included.
        seed.match_fields[key] = member(table, key, where);
    }
    seed.window = parse_window(member(table, "window", where), where + ".window");
    std::size_t index = 0;
    for (const Json& player : member(table, "players", where)) {
        seed.players.push_back(parse_player(player, where + ".players[" + std::to_string(index++) + "]"));
    }
    // Restarts the numbering so that errors name hands from 0, as in "tables[1].hands[0]". Players
    // are required, though the list may be empty; hands may be left out.
    index = 0;
    if (table.contains("hands")) {
        for (const Json& hand : table.at("hands")) {
            seed.hands.push_back(parse_hand(hand, where + ".hands[" + std::to_string(index++) + "]"));
        }
    }
    if (table.contains("managed")) {
        if (!table.at("managed").is_boolean()) invalid(where + ".managed", "must be a boolean");
        seed.managed = table.at("managed").get<bool>();
    }
    return seed;
}

}  // namespace

std::string player_key(const Json& player_id) {
    // A string id is used without the quotes dump() would add, and a number gives its decimal
    // text. So 42 and "42" lead to the same key.
    return player_id.is_string() ? player_id.get<std::string>() : player_id.dump();
}

Result<Scenario> parse_scenario(const Json& document) {
    try {
        if (!document.is_object()) invalid("scenario", "must be a JSON object");
        Scenario scenario;
        // Both sets live outside the loop over tables: a storage_hand_id must be unique in the
        // whole scenario, not just within its table. A table_identifier may come back in another
        // room, since the room is part of the key.
        std::set<std::string> table_keys, storage_ids;
        std::size_t index = 0;
        for (const Json& table : member(document, "tables", "scenario")) {
            const std::string where = "tables[" + std::to_string(index++) + "]";
            TableSeed seed = parse_table(table, where);
            if (!table_keys.insert(seed.room + ":" + seed.table_identifier).second) {
                invalid(where, "room and table_identifier already used by another table");
            }
            for (const HandSeed& hand : seed.hands) {
                if (!storage_ids.insert(hand.storage_hand_id).second) {
                    invalid(where, "storage_hand_id \"" + short_prefix(hand.storage_hand_id) + "\" used twice");
                }
            }
            // The seed is moved away here, so the checks that read it have to come first.
            scenario.tables.push_back(std::move(seed));
        }
        // Every known room gets an entry before the sources are read. A room without a source is
        // then still present with no candidates, and the lookup below can refuse a room that is
        // not in the map.
        for (const char* room : kRooms) scenario.rooms[room] = RoomSeed{};
        if (document.contains("sources")) {
            for (const auto& [room, source] : document.at("sources").items()) {
                if (!scenario.rooms.contains(room)) invalid("sources", "unknown room \"" + short_prefix(room) + "\"");
                for (const Json& candidate : source.value("candidates", Json::array())) {
                    if (!candidate.is_string()) invalid("sources." + room + ".candidates", "must hold strings");
                    scenario.rooms[room].candidates.push_back(candidate.get<std::string>());
                }
            }
        }
        if (document.contains("notes")) {
            for (const Json& note : document.at("notes")) {
                const Json& id = member(note, "player_id", "notes");
                // Stored under the text key, so a note may give the player's id as a number or as
                // a string.
                scenario.notes.push_back(NoteSeed{player_key(id), text_member(note, "text", "notes")});
            }
        }
        if (document.contains("history_import_in_progress")) {
            if (!document.at("history_import_in_progress").is_boolean()) {
                invalid("history_import_in_progress", "must be a boolean");
            }
            scenario.history_import_in_progress = document.at("history_import_in_progress").get<bool>();
        }
        // Without this section the structure's own defaults hold, which match the fallbacks used
        // here: 0, 1 and 100.
        if (document.contains("simulation")) {
            const Json& simulation = document.at("simulation");
            scenario.hand_interval_ms = integer_member(simulation, "hand_interval_ms", "simulation", 0);
            scenario.seed = static_cast<std::uint32_t>(integer_member(simulation, "seed", "simulation", 1));
            scenario.reliable_hands = integer_member(simulation, "reliable_hands", "simulation", 100);
            // Zero is allowed and means that hands end only on request.
            if (scenario.hand_interval_ms < 0) invalid("simulation.hand_interval_ms", "must not be negative");
        }
        return scenario;
    } catch (const ScenarioError& error) {
        return fail("invalid scenario: " + error.text);
    } catch (const Json::exception& error) {
        // Covers what the checks above leave to the JSON library, such as a source that is not an
        // object, on which value() throws.
        return fail(std::string("invalid scenario: ") + error.what());
    }
}

Result<Scenario> load_scenario_file(const std::string& path) {
    // Opened as binary so that the parser gets the bytes unchanged by any line-end translation.
    std::ifstream file(path_from_utf8(path), std::ios::binary);
    if (!file) return fail("cannot read scenario " + path);
    std::stringstream content;
    content << file.rdbuf();
    // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
    // This call is outside the try block of parse_scenario(), so a throw here would reach the
    // caller.
    const Json document = Json::parse(content.str(), nullptr, false);
    if (document.is_discarded()) return fail("scenario " + path + " is not valid JSON");
    return parse_scenario(document);
}

}  // namespace velarin
