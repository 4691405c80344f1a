#include "history_store.hpp"

#include <nlohmann/json.hpp>

#include "clock.hpp"

#include "store.hpp"

namespace velarin {

namespace {

// player_counts holds one row per player, format and count: "hands", a statistic id, or "key:{action id}"
// (numerator: hands in which it was seen).
constexpr const char* kHistorySchema = R"sql(
CREATE TABLE IF NOT EXISTS history_hands (
  id INTEGER PRIMARY KEY, room TEXT NOT NULL, hand_id TEXT NOT NULL, table_name TEXT NOT NULL,
  format_scope TEXT NOT NULL, played_at TEXT NOT NULL, seat_capacity INTEGER NOT NULL, imported_ms INTEGER NOT NULL,
  storage_hand_id TEXT NOT NULL, live INTEGER NOT NULL, UNIQUE (room, hand_id));
CREATE INDEX IF NOT EXISTS history_hands_live ON history_hands (imported_ms) WHERE live = 1;
CREATE INDEX IF NOT EXISTS history_hands_table ON history_hands (room, table_name, id);
CREATE TABLE IF NOT EXISTS history_seatings (
  hand INTEGER PRIMARY KEY, hero_seat INTEGER NOT NULL, seats TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS history_players (
  player_id TEXT PRIMARY KEY, room TEXT NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hand_players (
  player_id TEXT NOT NULL, hand INTEGER NOT NULL, seat INTEGER NOT NULL, PRIMARY KEY (player_id, hand)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS player_counts (
  player_id TEXT NOT NULL, format_scope TEXT NOT NULL, name TEXT NOT NULL, numerator REAL NOT NULL,
  denominator INTEGER NOT NULL, PRIMARY KEY (player_id, format_scope, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS history_files (
  path TEXT PRIMARY KEY, room TEXT NOT NULL, identity TEXT NOT NULL, offset INTEGER NOT NULL, lines INTEGER NOT NULL,
  head BLOB NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS history_files_identity ON history_files (identity);
CREATE TABLE IF NOT EXISTS history_imports (
  room TEXT NOT NULL, folder TEXT NOT NULL, PRIMARY KEY (room, folder)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS history_skips (
  room TEXT NOT NULL, reason TEXT NOT NULL, hands INTEGER NOT NULL, PRIMARY KEY (room, reason)) WITHOUT ROWID;
)sql";

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool is_card(const std::string& card) {
    return card.size() == 2 && std::string_view("23456789TJQKA").find(card[0]) != std::string_view::npos &&
           std::string_view("cdhs").find(card[1]) != std::string_view::npos;
}

// The hero's two cards as the pages take them; null for Omaha's four to six, or cards not read.
nlohmann::json hero_cards_record(const Hand& hand) {
    if (!hand.hero) return nullptr;
    const std::vector<std::string>& cards = hand.players[*hand.hero].cards;
    if (cards.size() != 2 || cards[0] == cards[1] || !is_card(cards[0]) || !is_card(cards[1])) return nullptr;
    return cards;
}

std::string player_id_of(const Hand& hand, std::size_t player) {
    return std::string(room_key(hand.room)) + ":" + hand.players[player].name;
}

// Everyone seated, sitting out included, as [[seat, name], ...].
std::string seats_record(const Hand& hand) {
    nlohmann::json seats = nlohmann::json::array();
    for (const HandPlayer& player : hand.players) seats.push_back({player.seat, player.name});
    return seats.dump();
}

// The hero's seat when cards were dealt to him in this hand, else 0.
std::int64_t hero_seat_of(const Hand& hand) {
    if (!hand.hero || hand.players[*hand.hero].cards.empty()) return 0;
    return hand.players[*hand.hero].seat;
}

// The import's statements, each prepared once per connection.
enum Slot : std::size_t {
    kInsertHistoryHand,
    kInsertSeating,
    kInsertHand,
    kInsertPlayer,
    kInsertHandPlayer,
    kAddCount,
    kTotals,  // read for every player of every table each time the matches are built
    kSlots
};

constexpr const char* kAddCountSql =
    "INSERT INTO player_counts (player_id, format_scope, name, numerator, denominator) VALUES (?, ?, ?, ?, ?) "
    "ON CONFLICT (player_id, format_scope, name) DO UPDATE SET numerator = numerator + excluded.numerator, "
    "denominator = denominator + excluded.denominator";

FileProgress progress_row(const Statement& row) {
    return FileProgress{*row.text_column(0), *row.text_column(1), *row.text_column(2),
                        row.int_column(3),   row.int_column(4),   row.text_column(5).value_or("")};
}

}  // namespace

std::string real_table_key(const std::string& room, const std::string& table_name) { return room + ":" + table_name; }

Statement& HistoryStore::prepared(std::size_t slot, std::string_view sql, const std::vector<SqlValue>& values) {
    if (prepared_.size() < kSlots) prepared_.resize(kSlots);
    if (!prepared_[slot]) {
        prepared_[slot] = std::make_unique<Statement>(db_->handle(), sql);
    } else {
        prepared_[slot]->reset();
    }
    prepared_[slot]->bind_all(values);
    return *prepared_[slot];
}

void HistoryStore::run(std::size_t slot, std::string_view sql, const std::vector<SqlValue>& values) {
    Statement& statement = prepared(slot, sql, values);
    while (statement.step()) {}
}

Result<std::unique_ptr<HistoryStore>> HistoryStore::open(const std::string& path, Durability durability) {
    auto db = Database::open(path, durability);
    if (!db) return fail(db.error());
    try {
        create_store_schema(*db.value());
        db.value()->execute_script(kHistorySchema);
    } catch (const DatabaseError& error) {
        return fail("cannot prepare database " + path + ": " + error.text);
    }
    return std::unique_ptr<HistoryStore>(new HistoryStore(std::move(db.value())));
}

std::optional<FileProgress> HistoryStore::file_progress(const std::string& path) {
    auto row = db_->prepare("SELECT path, room, identity, offset, lines, head FROM history_files WHERE path = ?");
    row.bind(1, path);
    if (!row.step()) return std::nullopt;
    return progress_row(row);
}

std::vector<FileProgress> HistoryStore::files_with_identity(const std::string& room, const std::string& identity) {
    auto rows = db_->prepare(
        "SELECT path, room, identity, offset, lines, head FROM history_files WHERE identity = ? AND room = ?");
    rows.bind_all({identity, room});
    std::vector<FileProgress> files;
    while (rows.step()) files.push_back(progress_row(rows));
    return files;
}

void HistoryStore::forget_file(const std::string& path) {
    db_->execute("DELETE FROM history_files WHERE path = ?", {path});
}

void HistoryStore::move_file(const std::string& from, const std::string& to) {
    Transaction transaction(*db_);
    db_->execute("DELETE FROM history_files WHERE path = ?", {to});
    db_->execute("UPDATE history_files SET path = ? WHERE path = ?", {to, from});
    transaction.commit();
}

ImportCounts HistoryStore::import(const ImportBatch& batch) {
    ImportCounts counts;
    const std::int64_t now = now_ms();
    // The headers' times are local to the room's servers, in many zones: the pages get the time the hand was
    // stored, which for a hand in play is the time it ended.
    const std::string stored_at = utc_now_iso();
    std::map<std::pair<std::string, const char*>, PlayerTotals> totals;
    Transaction transaction(*db_);
    for (const Hand& hand : batch.hands) {
        const std::string room = room_key(hand.room);
        const std::string storage_hand_id = real_table_key(room, hand.table_name) + ":" + hand.hand_id;
        const char* format = format_scope_key(hand.format);
        run(kInsertHistoryHand,
            "INSERT OR IGNORE INTO history_hands (room, hand_id, table_name, format_scope, played_at, seat_capacity, "
            "imported_ms, storage_hand_id, live) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {room, hand.hand_id, hand.table_name, std::string(format), hand.played_at, std::int64_t{hand.seat_capacity},
             now, storage_hand_id, std::int64_t{batch.live}});
        if (db_->changes() == 0) {
            ++counts.duplicates;
            continue;
        }
        ++counts.stored;
        const std::int64_t row = sqlite3_last_insert_rowid(db_->handle());
        run(kInsertSeating, "INSERT INTO history_seatings (hand, hero_seat, seats) VALUES (?, ?, ?)",
            {row, hero_seat_of(hand), seats_record(hand)});
        // Seated players sitting out have no hand of their own yet, but the table shows them.
        for (const HandPlayer& player : hand.players) {
            run(kInsertPlayer, "INSERT OR IGNORE INTO history_players (player_id, room, name) VALUES (?, ?, ?)",
                {room + ":" + player.name, room, player.name});
        }
        const nlohmann::json hero_cards = hero_cards_record(hand);
        const std::string table_key = real_table_key(room, hand.table_name);
        run(kInsertHand,
            "INSERT OR IGNORE INTO hands (storage_hand_id, table_key, hand_id, canonical_hand_id, hand_date, "
            "hero_cards, favorite_available, sequence) VALUES (?, ?, ?, ?, ?, ?, 1, "
            "(SELECT COALESCE(MAX(sequence), 0) + 1 FROM hands WHERE table_key = ?))",
            {storage_hand_id, table_key, hand.hand_id, room + "-" + hand.hand_id, stored_at, hero_cards.dump(),
             table_key});
        for (const PlayerHandCounts& player : hand_statistics(hand)) {
            const std::string player_id = player_id_of(hand, player.player);
            run(kInsertHandPlayer, "INSERT OR IGNORE INTO hand_players (player_id, hand, seat) VALUES (?, ?, ?)",
                {player_id, row, std::int64_t{hand.players[player.player].seat}});
            totals[{player_id, format}].add(player);
        }
    }
    // Counts are added once per player and format for the whole batch.
    const auto add_count = [&](const std::string& player, const char* format, const std::string& name, double numerator,
                               std::int64_t denominator) {
        if (numerator == 0 && denominator == 0) return;
        run(kAddCount, kAddCountSql, {player, std::string(format), name, numerator, denominator});
    };
    for (const auto& [key, total] : totals) {
        const auto& [player, format] = key;
        add_count(player, format, "hands", static_cast<double>(total.hands), 0);
        for (std::size_t i = 0; i < kStatisticCount; ++i) {
            add_count(player, format, std::string(kStatistics[i].id), total.counts[i].numerator,
                      total.counts[i].denominator);
        }
        for (std::size_t i = 0; i < kKeyActions.size(); ++i) {
            add_count(player, format, "key:" + std::string(kKeyActions[i].id),
                      static_cast<double>(total.key_actions[i]), 0);
        }
    }
    for (const auto& [reason, hands] : batch.skipped) {
        db_->execute(
            "INSERT INTO history_skips (room, reason, hands) VALUES (?, ?, ?) "
            "ON CONFLICT (room, reason) DO UPDATE SET hands = hands + excluded.hands",
            {batch.progress.room, reason, hands});
    }
    const FileProgress& progress = batch.progress;
    db_->execute(
        "INSERT INTO history_files (path, room, identity, offset, lines, head) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (path) DO UPDATE SET room = excluded.room, identity = excluded.identity, "
        "offset = excluded.offset, lines = excluded.lines, head = excluded.head",
        {progress.path, progress.room, progress.identity, progress.offset, progress.lines, progress.head});
    transaction.commit();
    return counts;
}

void HistoryStore::clear() {
    Transaction transaction(*db_);
    for (const char* table : {"history_hands", "history_seatings", "history_players", "hand_players", "player_counts",
                              "history_files", "history_imports", "history_skips"}) {
        db_->execute(std::string("DELETE FROM ") + table);
    }
    transaction.commit();
}

bool HistoryStore::first_import_done(const std::string& room, const std::string& folder) {
    auto row = db_->prepare("SELECT 1 FROM history_imports WHERE room = ? AND folder = ?");
    row.bind_all({room, folder});
    return row.step();
}

void HistoryStore::set_first_import_done(const std::string& room, const std::string& folder) {
    db_->execute("INSERT OR IGNORE INTO history_imports (room, folder) VALUES (?, ?)", {room, folder});
}

std::optional<HistoryPlayer> HistoryStore::player(const std::string& player_id) {
    auto row = db_->prepare("SELECT room, name FROM history_players WHERE player_id = ?");
    row.bind(1, player_id);
    if (!row.step()) return std::nullopt;
    return HistoryPlayer{player_id, *row.text_column(0), *row.text_column(1)};
}

PlayerTotals HistoryStore::totals(const std::string& player_id, FormatScope format) {
    PlayerTotals totals;
    Statement& rows = prepared(
        kTotals, "SELECT name, numerator, denominator FROM player_counts WHERE player_id = ? AND format_scope = ?",
        {player_id, std::string(format_scope_key(format))});
    while (rows.step()) {
        const std::string name = *rows.text_column(0);
        const double numerator = rows.double_column(1);
        if (name == "hands") {
            totals.hands = static_cast<std::int64_t>(numerator);
        } else if (name.starts_with("key:")) {
            for (std::size_t i = 0; i < kKeyActions.size(); ++i) {
                if (name.substr(4) == kKeyActions[i].id) totals.key_actions[i] = static_cast<std::int64_t>(numerator);
            }
        } else if (const auto index = statistic_index(name)) {
            totals.counts[*index] = {numerator, rows.int_column(2)};
        }
    }
    return totals;
}

std::vector<StoredHand> HistoryStore::hands_of(const std::string& player_id, std::int64_t limit) {
    auto rows = db_->prepare(
        "SELECT h.storage_hand_id, h.room, h.hand_id, h.table_name, h.format_scope, h.played_at FROM hand_players p "
        "JOIN history_hands h ON h.id = p.hand WHERE p.player_id = ? ORDER BY p.hand DESC LIMIT ?");
    rows.bind_all({player_id, limit});
    std::vector<StoredHand> hands;
    while (rows.step()) {
        hands.push_back({*rows.text_column(0), *rows.text_column(1), *rows.text_column(2), *rows.text_column(3),
                         *rows.text_column(4), *rows.text_column(5)});
    }
    return hands;
}

std::int64_t HistoryStore::hand_count() {
    auto row = db_->prepare("SELECT COUNT(*) FROM history_hands");
    row.step();
    return row.int_column(0);
}

std::int64_t HistoryStore::last_hand_row() {
    // MAX alone is read from the end of the table; wrapped in another function it would scan every row.
    auto row = db_->prepare("SELECT MAX(id) FROM history_hands");
    row.step();
    return row.int_column(0);
}

std::map<std::string, std::int64_t> HistoryStore::skip_counts(const std::string& room) {
    auto rows = db_->prepare("SELECT reason, hands FROM history_skips WHERE room = ?");
    rows.bind(1, room);
    std::map<std::string, std::int64_t> skips;
    while (rows.step()) skips[*rows.text_column(0)] = rows.int_column(1);
    return skips;
}

std::vector<RealTable> HistoryStore::live_tables_within(std::chrono::milliseconds window) {
    auto rows = db_->prepare(
        "SELECT room, table_name, format_scope, seat_capacity, MAX(id) AS last FROM history_hands "
        "WHERE live = 1 AND imported_ms >= ? GROUP BY room, table_name ORDER BY last DESC");
    rows.bind(1, now_ms() - window.count());
    std::vector<RealTable> tables;
    while (rows.step()) {
        tables.push_back(
            {*rows.text_column(0), *rows.text_column(1), *rows.text_column(2), static_cast<int>(rows.int_column(3))});
    }
    return tables;
}

std::optional<TableSeating> HistoryStore::latest_seating(const std::string& room, const std::string& table_name) {
    auto latest = db_->prepare(
        "SELECT h.id, h.format_scope, h.seat_capacity, s.seats FROM history_hands h "
        "JOIN history_seatings s ON s.hand = h.id WHERE h.room = ? AND h.table_name = ? ORDER BY h.id DESC LIMIT 1");
    latest.bind_all({room, table_name});
    if (!latest.step()) return std::nullopt;
    TableSeating seating{
        room,         table_name, *latest.text_column(1), static_cast<int>(latest.int_column(2)), latest.int_column(0),
        std::nullopt, {}};
    const auto seats = nlohmann::json::parse(latest.text_column(3).value_or("[]"), nullptr, false);
    if (seats.is_array()) {
        for (const auto& seat : seats) {
            if (seat.is_array() && seat.size() == 2 && seat[0].is_number_integer() && seat[1].is_string()) {
                seating.seats.push_back({seat[0].get<int>(), seat[1].get<std::string>()});
            }
        }
    }
    auto hero = db_->prepare(
        "SELECT s.hero_seat FROM history_hands h JOIN history_seatings s ON s.hand = h.id "
        "WHERE h.room = ? AND h.table_name = ? AND s.hero_seat > 0 ORDER BY h.id DESC LIMIT 1");
    hero.bind_all({room, table_name});
    if (hero.step()) seating.hero_seat = static_cast<int>(hero.int_column(0));
    return seating;
}

}  // namespace velarin
