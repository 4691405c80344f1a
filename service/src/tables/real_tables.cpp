/*
 * Finds the table a window title names in the imported histories and describes it in two ways: a
 * full record for the pages, and a short fingerprint that tells whether that record would differ.
 * Both start from seating_for_title(), so they agree on when there is no table. Player ids are
 * built from the room and the name, and the same id leads to totals, hand counts and note.
 */
#include "real_tables.hpp"

#include <algorithm>
#include <utility>

#include "real_profiles.hpp"
#include "table_titles.hpp"

namespace velarin {

namespace {

constexpr int kMostSeats = 10;
constexpr char kSeparator = '\x1f';  // in no name a history can hold

// Older histories leave the capacity out: the highest seat taken then tells the least it can be.
int capacity_of(const TableSeating& seating) {
    // A recorded capacity below 2 counts as left out. Seats 1, 4 and 6 then give 6, no seats at
    // all give 2, and a seat 12 is cut to 10.
    if (seating.seat_capacity >= 2) return seating.seat_capacity;
    int highest = 2;
    for (const SeatedPlayer& player : seating.seats) highest = std::max(highest, player.seat);
    return std::min(highest, kMostSeats);
}

struct TitledSeating {
    TableSeating seating;
    FormatScope format;
};

// The latest seating of the table a window title names, with its format; nothing before the table's first hand.
std::optional<TitledSeating> seating_for_title(const std::string& title, HistoryStore& history) {
    // Each step needs the one before: the title gives room and table name, these give the seating,
    // and the seating's text gives the format. A failure at any step yields nullopt, so callers
    // have a single case to handle.
    const auto titled = table_from_title(title);
    if (!titled) return std::nullopt;
    auto seating = history.latest_seating(titled->room, titled->table_name);
    if (!seating) return std::nullopt;
    const auto format = parse_format_scope(seating->format_scope);
    if (!format) return std::nullopt;
    return TitledSeating{std::move(*seating), *format};
}

}  // namespace

Json real_player_record(const std::string& room, const std::string& name, const Json& seat, FormatScope format,
                        Store& store, HistoryStore& history) {
    const std::string player_id = history_player_id(room, name);
    // The totals cover the one format asked for. A player without hands in it still gets a record
    // with his note, but a null profile.
    const PlayerTotals totals = history.totals(player_id, format);
    const NoteRecord note = store.note(player_id);
    return Json{{"player_id", player_id},
                {"name", name},
                {"seat", seat},
                {"hands", totals.hands},
                {"profile", totals.hands > 0 ? real_profile(totals, format) : Json(nullptr)},
                {"manual_note",
                 {{"text", note.text},
                  {"revision", note.revision},
                  {"updated_at", note.updated_at ? Json(*note.updated_at) : Json(nullptr)}}}};
}

std::optional<std::string> real_table_fingerprint(const std::string& title, HistoryStore& history,
                                                  HandCountCache& counts) {
    const auto found_seating = seating_for_title(title, history);
    if (!found_seating) return std::nullopt;
    const TableSeating& seating = found_seating->seating;
    const FormatScope format = found_seating->format;
    std::vector<std::string> player_ids;
    for (const SeatedPlayer& player : seating.seats) player_ids.push_back(history_player_id(seating.room, player.name));
    // The ids are gathered first so that one call counts the hands of the whole table.
    const auto hands = counts.hand_counts(player_ids, format);
    std::string text =
        seating.room + kSeparator + seating.table_name + kSeparator + std::to_string(seating.hand_row);
    // The text follows the order of the seats, so the same players listed in another order give
    // another fingerprint. A player absent from the counts is written with 0 hands.
    for (const std::string& player_id : player_ids) {
        const auto found = hands.find(player_id);
        text += kSeparator + player_id + kSeparator + std::to_string(found != hands.end() ? found->second : 0);
    }
    return text;
}

std::optional<Json> real_matched_table(const std::string& title, Store& store, HistoryStore& history) {
    const auto found_seating = seating_for_title(title, history);
    if (!found_seating) return std::nullopt;
    const TableSeating& seating = found_seating->seating;
    const FormatScope format = found_seating->format;
    Json players = Json::array();
    for (const SeatedPlayer& player : seating.seats) {
        players.push_back(real_player_record(seating.room, player.name, player.seat, format, store, history));
    }
    // Both revisions carry the row of the latest hand, the same number the fingerprint holds, so
    // they change together when a newer hand is found.
    return Json{{"room", seating.room},
                {"table_identifier", seating.table_name},
                {"format_scope", seating.format_scope},
                {"hero_seat", seating.hero_seat ? Json(*seating.hero_seat) : Json(nullptr)},
                {"seat_capacity", capacity_of(seating)},
                {"counter_revision", seating.hand_row},
                {"bundle_revision", seating.hand_row},
                {"players", players}};
}

}  // namespace velarin
