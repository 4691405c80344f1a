#include "history_store.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "clock.hpp"

#include "store.hpp"

namespace velarin {

namespace {

// The tables whose layout has not changed since version 0.
constexpr const char* kHistorySchema = R"sql(
CREATE TABLE IF NOT EXISTS history_hands (
  id INTEGER PRIMARY KEY, room TEXT NOT NULL, hand_id TEXT NOT NULL, table_name TEXT NOT NULL,
  format_scope TEXT NOT NULL, played_at TEXT NOT NULL, seat_capacity INTEGER NOT NULL, imported_ms INTEGER NOT NULL,
  storage_hand_id TEXT NOT NULL, live INTEGER NOT NULL, UNIQUE (room, hand_id));
CREATE INDEX IF NOT EXISTS history_hands_live ON history_hands (imported_ms) WHERE live = 1;
CREATE INDEX IF NOT EXISTS history_hands_table ON history_hands (room, table_name, id);
CREATE TABLE IF NOT EXISTS history_seatings (
  hand INTEGER PRIMARY KEY, hero_seat INTEGER NOT NULL, seats TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS history_files (
  path TEXT PRIMARY KEY, room TEXT NOT NULL, identity TEXT NOT NULL, offset INTEGER NOT NULL, lines INTEGER NOT NULL,
  head BLOB NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS history_files_identity ON history_files (identity);
CREATE TABLE IF NOT EXISTS history_imports (
  room TEXT NOT NULL, folder TEXT NOT NULL, PRIMARY KEY (room, folder)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS history_skips (
  room TEXT NOT NULL, reason TEXT NOT NULL, hands INTEGER NOT NULL, PRIMARY KEY (room, reason)) WITHOUT ROWID;
)sql";

// Each player has a number, which keys his hands and totals: small keys make small indexes, compared as integers.
// player_totals (below) is keyed by that number and the format's FormatScope value.
constexpr const char* kPlayerSchema = R"sql(
CREATE TABLE IF NOT EXISTS history_players (
  id INTEGER PRIMARY KEY, player_id TEXT NOT NULL UNIQUE, room TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS hand_players (
  player INTEGER NOT NULL, hand INTEGER NOT NULL, seat INTEGER NOT NULL, PRIMARY KEY (player, hand)) WITHOUT ROWID;
)sql";

// The schema's version, kept in PRAGMA user_version. 0: counts in player_counts, one row per player, format and
// count. 1: one player_totals row per player and format, updated in place, players keyed by "{room}:{name}".
// 2: players keyed by their number.
constexpr std::int64_t kSchemaVersion = 2;

// The players' tables of version 1, renamed while their rows move to those of version 2.
constexpr const char* kVersionOnePlayers = R"sql(
ALTER TABLE history_players RENAME TO history_players_v1;
ALTER TABLE hand_players RENAME TO hand_players_v1;
ALTER TABLE player_totals RENAME TO player_totals_v1;
)sql";

// Players keep their rows in the order of their old keys, so their hands and totals are added in key order.
constexpr const char* kPlayersFromVersionOne = R"sql(
INSERT INTO history_players (player_id, room, name) SELECT player_id, room, name FROM history_players_v1;
INSERT INTO hand_players (player, hand, seat)
  SELECT p.id, o.hand, o.seat FROM hand_players_v1 o JOIN history_players p ON p.player_id = o.player_id;
DROP TABLE hand_players_v1;
DROP TABLE history_players_v1;
)sql";

// Players whose numbers this connection keeps in memory, at most.
constexpr std::size_t kKnownPlayers = 65536;

// An import commit holds many files' hands with those files' progress; it ends after this many hands or batches.
constexpr std::int64_t kHandsPerCommit = 16384;
constexpr std::int64_t kBatchesPerCommit = 1024;

// A column of player_totals and, for the databases of version 0, the player_counts row and field it comes from.
struct TotalColumn {
    std::string column;
    std::string count_name;
    const char* field;
};

const std::vector<TotalColumn>& total_columns() {
    static const std::vector<TotalColumn> columns = [] {
        std::vector<TotalColumn> list{{"hands", "hands", "numerator"}};
        for (const StatisticInfo& statistic : kStatistics) {
            const std::string id(statistic.id);
            list.push_back({id + "_numerator", id, "numerator"});
            list.push_back({id + "_denominator", id, "denominator"});
        }
        for (const KeyActionInfo& action : kKeyActions) {
            list.push_back({"key_" + std::string(action.id), "key:" + std::string(action.id), "numerator"});
        }
        return list;
    }();
    return columns;
}

// A format as player_totals stores it since version 2.
std::int64_t format_value(FormatScope format) { return static_cast<std::int64_t>(format); }

// The key of player_totals: version 1's texts, or since version 2 the player's number and the format's value.
struct TotalsKey {
    const char* player;
    const char* format;
    const char* type;
};
constexpr TotalsKey kTextKey{"player_id", "format_scope", "TEXT"};
constexpr TotalsKey kNumberKey{"player", "format", "INTEGER"};

std::string totals_table_sql(const TotalsKey& key) {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS player_totals (") + key.player + " " + key.type +
                      " NOT NULL, " + key.format + " " + key.type + " NOT NULL";
    for (const TotalColumn& total : total_columns()) {
        sql += ", " + total.column + (total.column.ends_with("_numerator") ? " REAL" : " INTEGER") + " NOT NULL";
    }
    return sql + ", PRIMARY KEY (" + key.player + ", " + key.format + ")) WITHOUT ROWID";
}

std::string column_list(const TotalsKey& key = kNumberKey) {
    std::string list = std::string(key.player) + ", " + key.format;
    for (const TotalColumn& total : total_columns()) list += ", " + total.column;
    return list;
}

// Version 0 to 1: each player's count rows folded into one row per format.
std::string totals_from_counts_sql() {
    std::string sums = "player_id, format_scope";
    for (const TotalColumn& total : total_columns()) {
        sums += ", COALESCE(SUM(CASE name WHEN '" + total.count_name + "' THEN " + total.field + " END), 0)";
    }
    return "INSERT INTO player_totals (" + column_list(kTextKey) + ") SELECT " + sums +
           " FROM player_counts GROUP BY player_id, format_scope";
}

// Version 1 to 2: each row under its player's number and its format's value (none unknown: NOT NULL fails).
std::string totals_from_version_one_sql() {
    std::string values = "p.id, CASE o.format_scope";
    for (const FormatScope format : {FormatScope::cash_game, FormatScope::tournament, FormatScope::expresso}) {
        values += " WHEN '" + std::string(format_scope_key(format)) + "' THEN " +
                  std::to_string(format_value(format));
    }
    values += " END";
    for (const TotalColumn& total : total_columns()) values += ", o." + total.column;
    return "INSERT INTO player_totals (" + column_list() + ") SELECT " + values +
           " FROM player_totals_v1 o JOIN history_players p ON p.player_id = o.player_id";
}

// Adds a commit's counts to a player's row.
std::string add_totals_sql() {
    std::string sql = "INSERT INTO player_totals (" + column_list() + ") VALUES (?, ?";
    for (std::size_t i = 0; i < total_columns().size(); ++i) sql += ", ?";
    sql += ") ON CONFLICT (player, format) DO UPDATE SET ";
    bool first = true;
    for (const TotalColumn& total : total_columns()) {
        sql += (first ? "" : ", ") + total.column + " = " + total.column + " + excluded." + total.column;
        first = false;
    }
    return sql;
}

// The values of a player's totals, in the order of total_columns().
std::vector<SqlValue> totals_values(std::int64_t player, FormatScope format, const PlayerTotals& totals) {
    std::vector<SqlValue> values{player, format_value(format), totals.hands};
    for (const StatisticCount& count : totals.counts) {
        values.emplace_back(count.numerator);
        values.emplace_back(count.denominator);
    }
    for (const std::int64_t seen : totals.key_actions) values.emplace_back(seen);
    return values;
}

// Reads the totals from the row's columns, the first at `first`, in the order of total_columns().
PlayerTotals totals_row(const Statement& row, int first) {
    PlayerTotals totals;
    int column = first;
    totals.hands = row.int_column(column++);
    for (StatisticCount& count : totals.counts) {
        count.numerator = row.double_column(column++);
        count.denominator = row.int_column(column++);
    }
    for (std::int64_t& seen : totals.key_actions) seen = row.int_column(column++);
    return totals;
}

bool has_table(Database& db, const char* name) {
    auto row = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    row.bind(1, std::string(name));
    return row.step();
}

std::int64_t schema_version(Database& db) {
    auto row = db.prepare("PRAGMA user_version");
    row.step();
    return row.int_column(0);
}

// Creates the tables or brings an older database up to the current version, one connection at a time.
void prepare_schema(Database& db) {
    Transaction transaction(db);
    create_store_schema(db);
    const std::int64_t version = schema_version(db);
    // A new database has no players' tables yet: it is made at the current version.
    const bool older = version < kSchemaVersion && has_table(db, "history_players");
    if (older && version < 1) {
        db.execute(totals_table_sql(kTextKey));
        if (has_table(db, "player_counts")) {
            db.execute(totals_from_counts_sql());
            db.execute("DROP TABLE player_counts");
        }
    }
    if (older) db.execute_script(kVersionOnePlayers);
    db.execute_script(kHistorySchema);
    db.execute_script(kPlayerSchema);
    db.execute(totals_table_sql(kNumberKey));
    if (older) {
        db.execute_script(kPlayersFromVersionOne);
        db.execute(totals_from_version_one_sql());
        db.execute("DROP TABLE player_totals_v1");
    }
    if (version < kSchemaVersion) db.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.commit();
}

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

// Everyone seated, sitting out included, as [[seat, name], ...].
std::string seats_record(const Hand& hand) {
    nlohmann::json seats = nlohmann::json::array();
    for (const HandPlayer& player : hand.players) seats.push_back({player.seat, player.name});
    return seats.dump();
}

std::vector<SeatedPlayer> seats_from_record(const std::string& record) {
    std::vector<SeatedPlayer> seated;
    const auto seats = nlohmann::json::parse(record, nullptr, false);
    if (!seats.is_array()) return seated;
    for (const auto& seat : seats) {
        if (seat.is_array() && seat.size() == 2 && seat[0].is_number_integer() && seat[1].is_string()) {
            seated.push_back({seat[0].get<int>(), seat[1].get<std::string>()});
        }
    }
    return seated;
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
    kPlayerNumber,
    kInsertPlayer,
    kAddTotals,
    kAddSkips,
    kSaveProgress,
    kFileProgress,
    kFilesWithIdentity,
    kTotals,
    kHandCounts,  // read for every table each time the matches are put together
    kLastHandRow,
    kDataVersion,
    kPlayersOfHandsAfter,
    kSlots,
    kInsertHandPlayers = kSlots,  // then one per number of players, each hand's rows in one statement
};

// The hand_players rows of a hand of `players` players.
std::string insert_hand_players_sql(std::size_t players) {
    std::string sql = "INSERT OR IGNORE INTO hand_players (player, hand, seat) VALUES (?, ?, ?)";
    for (std::size_t i = 1; i < players; ++i) sql += ", (?, ?, ?)";
    return sql;
}

FileProgress progress_row(const Statement& row) {
    return FileProgress{*row.text_column(0), *row.text_column(1), *row.text_column(2),
                        row.int_column(3),   row.int_column(4),   row.text_column(5).value_or("")};
}

}  // namespace

std::string real_table_key(const std::string& room, const std::string& table_name) { return room + ":" + table_name; }

std::string history_player_id(const std::string& room, const std::string& name) { return room + ":" + name; }

Statement& HistoryStore::prepared(std::size_t slot, std::string_view sql, const std::vector<SqlValue>& values,
                                  Binding binding) {
    if (prepared_.size() <= slot) prepared_.resize(std::max<std::size_t>(slot + 1, kSlots));
    if (!prepared_[slot]) {
        prepared_[slot] = std::make_unique<Statement>(db_->handle(), sql);
    } else {
        prepared_[slot]->reset();
    }
    prepared_[slot]->bind_all(values, binding);
    return *prepared_[slot];
}

void HistoryStore::run(std::size_t slot, std::string_view sql, const std::vector<SqlValue>& values) {
    // Run to its end while `values` lives, and bound afresh (reset first) before it runs again.
    Statement& statement = prepared(slot, sql, values, Binding::borrowed);
    while (statement.step()) {}
}

Result<std::unique_ptr<HistoryStore>> HistoryStore::open(const std::string& path, Durability durability) {
    auto db = Database::open(path, durability);
    if (!db) return fail(db.error());
    try {
        prepare_schema(*db.value());
    } catch (const DatabaseError& error) {
        return fail("cannot prepare database " + path + ": " + error.text);
    }
    return std::unique_ptr<HistoryStore>(new HistoryStore(std::move(db.value())));
}

std::optional<FileProgress> HistoryStore::file_progress(const std::string& path) {
    Statement& row = prepared(
        kFileProgress, "SELECT path, room, identity, offset, lines, head FROM history_files WHERE path = ?", {path});
    std::optional<FileProgress> progress;
    if (row.step()) progress = progress_row(row);
    row.reset();  // a statement left on its row would hold the connection's read on an old state
    return progress;
}

std::vector<FileProgress> HistoryStore::files_with_identity(const std::string& room, const std::string& identity) {
    // Asked for every file met for the first time.
    Statement& rows =
        prepared(kFilesWithIdentity,
                 "SELECT path, room, identity, offset, lines, head FROM history_files WHERE identity = ? AND room = ?",
                 {identity, room});
    std::vector<FileProgress> files;
    while (rows.step()) files.push_back(progress_row(rows));
    return files;
}

void HistoryStore::forget_file(const std::string& path) {
    begin();
    db_->execute("DELETE FROM history_files WHERE path = ?", {path});
}

void HistoryStore::move_file(const std::string& from, const std::string& to) {
    begin();
    db_->execute("DELETE FROM history_files WHERE path = ?", {to});
    db_->execute("UPDATE history_files SET path = ? WHERE path = ?", {to, from});
}

void HistoryStore::begin() {
    if (open_) return;
    open_.emplace(*db_);
    // Another connection committed since this one last wrote: it may have cleared the players, numbers included.
    Statement& row = prepared(kDataVersion, "PRAGMA data_version", {});
    row.step();
    const std::int64_t version = row.int_column(0);
    row.reset();
    if (version != data_version_) player_numbers_.clear();
    data_version_ = version;
}

void HistoryStore::discard() {
    open_.reset();  // rolls back what was not committed
    pending_totals_.clear();
    pending_hands_ = 0;
    pending_batches_ = 0;
}

void HistoryStore::undo() {
    discard();
    player_numbers_.clear();  // some were given in the commit undone
}

std::int64_t HistoryStore::player_number(const std::string& room, const std::string& name) {
    std::string player_id = history_player_id(room, name);
    if (const auto known = player_numbers_.find(player_id); known != player_numbers_.end()) return known->second;
    if (player_numbers_.size() >= kKnownPlayers) player_numbers_.clear();
    Statement& row = prepared(kPlayerNumber, "SELECT id FROM history_players WHERE player_id = ?", {player_id});
    std::int64_t number = 0;
    if (row.step()) {
        number = row.int_column(0);
        row.reset();
    } else {
        row.reset();
        run(kInsertPlayer, "INSERT INTO history_players (player_id, room, name) VALUES (?, ?, ?)",
            {player_id, room, name});
        number = sqlite3_last_insert_rowid(db_->handle());
    }
    player_numbers_.emplace(std::move(player_id), number);
    return number;
}

void HistoryStore::commit() {
    if (!open_) return;
    try {
        // In the order of the table's key, each page of it visited once.
        std::vector<const std::pair<const std::int64_t, std::array<std::optional<PlayerTotals>, 3>>*> players;
        players.reserve(pending_totals_.size());
        for (const auto& entry : pending_totals_) players.push_back(&entry);
        std::sort(players.begin(), players.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        static const std::string sql = add_totals_sql();
        for (const auto* player : players) {
            for (std::size_t format = 0; format < player->second.size(); ++format) {
                if (!player->second[format]) continue;
                run(kAddTotals, sql,
                    totals_values(player->first, static_cast<FormatScope>(format), *player->second[format]));
            }
        }
        open_->commit();
    } catch (const DatabaseError&) {
        undo();
        throw;
    }
    discard();
}

ImportCounts HistoryStore::import(const ImportBatch& batch) {
    ImportCounts counts;
    const std::int64_t now = now_ms();
    // The headers' times are local to the room's servers, in many zones: the pages get the time the hand was
    // stored, which for a hand in play is the time it ended.
    const std::string stored_at = utc_now_iso();
    begin();
    try {
        const bool counted = batch.hand_counts.size() == batch.hands.size();
        for (std::size_t i = 0; i < batch.hands.size(); ++i) {
            const Hand& hand = batch.hands[i];
            if (store_hand(hand, counted ? batch.hand_counts[i] : hand_statistics(hand), batch.live, now, stored_at)) {
                ++counts.stored;
            } else {
                ++counts.duplicates;
            }
        }
        for (const auto& [reason, hands] : batch.skipped) {
            run(kAddSkips,
                "INSERT INTO history_skips (room, reason, hands) VALUES (?, ?, ?) "
                "ON CONFLICT (room, reason) DO UPDATE SET hands = hands + excluded.hands",
                {batch.progress.room, reason, hands});
        }
        const FileProgress& progress = batch.progress;
        run(kSaveProgress,
            "INSERT INTO history_files (path, room, identity, offset, lines, head) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (path) DO UPDATE SET room = excluded.room, identity = excluded.identity, "
            "offset = excluded.offset, lines = excluded.lines, head = excluded.head",
            {progress.path, progress.room, progress.identity, progress.offset, progress.lines, progress.head});
    } catch (const DatabaseError&) {
        undo();
        throw;
    }
    pending_hands_ += counts.stored;
    ++pending_batches_;
    if (pending_hands_ >= kHandsPerCommit || pending_batches_ >= kBatchesPerCommit) commit();
    return counts;
}

bool HistoryStore::store_hand(const Hand& hand, const std::vector<PlayerHandCounts>& counts, bool live,
                              std::int64_t now, const std::string& stored_at) {
    const std::string room = room_key(hand.room);
    const std::string table_key = real_table_key(room, hand.table_name);
    const std::string storage_hand_id = table_key + ":" + hand.hand_id;
    run(kInsertHistoryHand,
        "INSERT OR IGNORE INTO history_hands (room, hand_id, table_name, format_scope, played_at, seat_capacity, "
        "imported_ms, storage_hand_id, live) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {room, hand.hand_id, hand.table_name, std::string(format_scope_key(hand.format)), hand.played_at,
         std::int64_t{hand.seat_capacity}, now, storage_hand_id, std::int64_t{live}});
    if (db_->changes() == 0) return false;
    const std::int64_t row = sqlite3_last_insert_rowid(db_->handle());
    run(kInsertSeating, "INSERT INTO history_seatings (hand, hero_seat, seats) VALUES (?, ?, ?)",
        {row, hero_seat_of(hand), seats_record(hand)});
    // Seated players sitting out have no hand of their own yet, but the table shows them.
    std::vector<std::int64_t> numbers;
    numbers.reserve(hand.players.size());
    for (const HandPlayer& player : hand.players) numbers.push_back(player_number(room, player.name));
    run(kInsertHand,
        "INSERT OR IGNORE INTO hands (storage_hand_id, table_key, hand_id, canonical_hand_id, hand_date, "
        "hero_cards, favorite_available, sequence) VALUES (?, ?, ?, ?, ?, ?, 1, "
        "(SELECT COALESCE(MAX(sequence), 0) + 1 FROM hands WHERE table_key = ?))",
        {storage_hand_id, table_key, hand.hand_id, room + "-" + hand.hand_id, stored_at, hero_cards_record(hand).dump(),
         table_key});
    if (counts.empty()) return true;
    std::vector<SqlValue> rows;
    rows.reserve(3 * counts.size());
    for (const PlayerHandCounts& player : counts) {
        const std::int64_t number = numbers[player.player];
        auto& totals = pending_totals_[number][static_cast<std::size_t>(hand.format)];
        if (!totals) totals.emplace();
        totals->add(player);
        rows.emplace_back(number);
        rows.emplace_back(row);
        rows.emplace_back(std::int64_t{hand.players[player.player].seat});
    }
    run(kInsertHandPlayers + counts.size(), insert_hand_players_sql(counts.size()), rows);
    return true;
}

void HistoryStore::clear() {
    begin();
    for (const char* table : {"history_hands", "history_seatings", "history_players", "hand_players", "player_totals",
                              "history_files", "history_imports", "history_skips"}) {
        db_->execute(std::string("DELETE FROM ") + table);
    }
    commit();
    player_numbers_.clear();
}

bool HistoryStore::first_import_done(const std::string& room, const std::string& folder) {
    auto row = db_->prepare("SELECT 1 FROM history_imports WHERE room = ? AND folder = ?");
    row.bind_all({room, folder});
    return row.step();
}

void HistoryStore::set_first_import_done(const std::string& room, const std::string& folder) {
    begin();
    db_->execute("INSERT OR IGNORE INTO history_imports (room, folder) VALUES (?, ?)", {room, folder});
}

std::optional<HistoryPlayer> HistoryStore::player(const std::string& player_id) {
    auto row = db_->prepare("SELECT room, name FROM history_players WHERE player_id = ?");
    row.bind(1, player_id);
    if (!row.step()) return std::nullopt;
    return HistoryPlayer{player_id, *row.text_column(0), *row.text_column(1)};
}

PlayerTotals HistoryStore::totals(const std::string& player_id, FormatScope format) {
    static const std::string sql = "SELECT " + column_list() +
                                   " FROM player_totals JOIN history_players ON id = player WHERE player_id = ? AND "
                                   "format = ?";
    Statement& row = prepared(kTotals, sql, {player_id, format_value(format)});
    const PlayerTotals totals = row.step() ? totals_row(row, 2) : PlayerTotals{};
    row.reset();  // a statement left on its row would hold the connection's read on an old state
    return totals;
}

std::map<std::string, std::int64_t> HistoryStore::hand_counts(const std::vector<std::string>& player_ids,
                                                              FormatScope format) {
    Statement& rows = prepared(kHandCounts,
                               "SELECT p.player_id, t.hands FROM history_players p JOIN player_totals t ON "
                               "t.player = p.id AND t.format = ? WHERE p.player_id IN (SELECT value FROM json_each(?))",
                               {format_value(format), nlohmann::json(player_ids).dump()});
    std::map<std::string, std::int64_t> counts;
    while (rows.step()) counts[*rows.text_column(0)] = rows.int_column(1);
    return counts;
}

std::vector<StoredHand> HistoryStore::hands_of(const std::string& player_id, std::int64_t limit) {
    auto rows = db_->prepare(
        "SELECT h.storage_hand_id, h.room, h.hand_id, h.table_name, h.format_scope, h.played_at FROM history_players p "
        "JOIN hand_players s ON s.player = p.id JOIN history_hands h ON h.id = s.hand WHERE p.player_id = ? "
        "ORDER BY s.hand DESC LIMIT ?");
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
    Statement& row = prepared(kLastHandRow, "SELECT MAX(id) FROM history_hands", {});
    row.step();
    const std::int64_t last = row.int_column(0);
    row.reset();
    return last;
}

NewHandPlayers HistoryStore::players_of_hands_after(std::int64_t row, std::int64_t limit) {
    Statement& rows = prepared(kPlayersOfHandsAfter,
                               "SELECT h.id, h.room, s.seats FROM history_seatings s JOIN history_hands h ON h.id = "
                               "s.hand WHERE s.hand > ? ORDER BY s.hand LIMIT ?",
                               {row, limit + 1});
    NewHandPlayers found;
    std::int64_t read = 0;
    while (rows.step()) {
        if (++read > limit) {
            found.complete = false;
            break;
        }
        found.last_row = rows.int_column(0);
        const std::string room = *rows.text_column(1);
        for (const SeatedPlayer& player : seats_from_record(rows.text_column(2).value_or("[]"))) {
            found.player_ids.push_back(room + ":" + player.name);
        }
    }
    rows.reset();
    return found;
}

std::map<std::string, std::int64_t> HistoryStore::skip_counts(const std::string& room) {
    auto rows = db_->prepare("SELECT reason, hands FROM history_skips WHERE room = ?");
    rows.bind(1, room);
    std::map<std::string, std::int64_t> skips;
    while (rows.step()) skips[*rows.text_column(0)] = rows.int_column(1);
    return skips;
}

std::vector<RealTable> HistoryStore::live_tables_within(std::chrono::milliseconds window) {
    // Left to itself, the planner reads every hand through the table index to skip sorting the groups.
    auto rows = db_->prepare(
        "SELECT room, table_name, format_scope, seat_capacity, MAX(id) AS last FROM history_hands "
        "INDEXED BY history_hands_live WHERE live = 1 AND imported_ms >= ? GROUP BY room, table_name "
        "ORDER BY last DESC");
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
    seating.seats = seats_from_record(latest.text_column(3).value_or("[]"));
    auto hero = db_->prepare(
        "SELECT s.hero_seat FROM history_hands h JOIN history_seatings s ON s.hand = h.id "
        "WHERE h.room = ? AND h.table_name = ? AND s.hero_seat > 0 ORDER BY h.id DESC LIMIT 1");
    hero.bind_all({room, table_name});
    if (hero.step()) seating.hero_seat = static_cast<int>(hero.int_column(0));
    return seating;
}

}  // namespace velarin
