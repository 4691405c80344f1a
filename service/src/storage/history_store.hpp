#pragma once
// The imported histories in the service's database: hands (each once per room and hand number), players, their
// counts per format, and how far each history file has been read. Its own connection: the importer writes while
// the routes read (WAL). Methods raise DatabaseError, like the store's.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <array>
#include <unordered_map>
#include <vector>

#include "database.hpp"
#include "hand.hpp"
#include "player_totals.hpp"
#include "result.hpp"

namespace velarin {

// How far a history file has been read: up to `offset` bytes (`lines` lines), the file then being `identity`.
struct FileProgress {
    std::string path;
    std::string room;
    std::string identity;  // "{device}:{inode}", to follow a renamed file and notice a replaced one
    std::int64_t offset = 0;
    std::int64_t lines = 0;
    std::string head;  // the first bytes read, to notice a file rewritten from the start
};

struct ImportBatch {
    std::vector<Hand> hands;
    std::map<std::string, std::int64_t> skipped;  // reason → hands
    FileProgress progress;                        // where the file stands once the batch is stored
    bool live = false;  // written while the service watched (a table in play), not found at a first import
    // What each hand adds to its players' counts, worked out by whoever read the hands (empty: by import()).
    std::vector<std::vector<PlayerHandCounts>> hand_counts;
};

struct ImportCounts {
    std::int64_t stored = 0;
    std::int64_t duplicates = 0;
};

struct HistoryPlayer {
    std::string player_id;  // "{room}:{name}", the id the pages see
    std::string room;
    std::string name;
};

struct StoredHand {
    std::string storage_hand_id;
    std::string room;
    std::string hand_id;
    std::string table_name;
    std::string format_scope;
    std::string played_at;
};

struct RealTable {
    std::string room;
    std::string table_name;
    std::string format_scope;
    int seat_capacity = 0;
};

struct SeatedPlayer {
    int seat = 0;
    std::string name;
    bool operator==(const SeatedPlayer&) const = default;
};

// A table as its latest hand left it.
struct TableSeating {
    std::string room;
    std::string table_name;
    std::string format_scope;
    int seat_capacity = 0;         // 0 when the history does not say
    std::int64_t hand_row = 0;     // the latest hand's row: rises with every hand stored at the table
    std::optional<int> hero_seat;  // from the latest hand in which cards were dealt to the hero
    std::vector<SeatedPlayer> seats;
};

// The players seated in hands stored after a row.
struct NewHandPlayers {
    std::vector<std::string> player_ids;
    std::int64_t last_row = 0;  // the latest of those hands' rows, 0 when there is none
    bool complete = true;       // false when there were more hands than asked for
};

class HistoryStore {
public:
    static Result<std::unique_ptr<HistoryStore>> open(const std::string& path,
                                                      Durability durability = Durability::full);

    std::optional<FileProgress> file_progress(const std::string& path);
    // Files of the room known with this identity, under whatever name (a renamed file).
    std::vector<FileProgress> files_with_identity(const std::string& room, const std::string& identity);
    // Both go with the commit in progress.
    void forget_file(const std::string& path);
    void move_file(const std::string& from, const std::string& to);

    // Adds the batch's new hands and their counts, the skips and the file's progress to the commit in progress, all
    // or nothing; commits once it holds enough hands or batches. On an error, everything not committed is undone.
    ImportCounts import(const ImportBatch& batch);
    // Commits what import() and the file changes added since the last commit.
    void commit();

    // Forgets every imported hand, player, count and file progress.
    void clear();

    // Whether the first import of this room's folder has ended.
    bool first_import_done(const std::string& room, const std::string& folder);
    // Goes with the commit in progress.
    void set_first_import_done(const std::string& room, const std::string& folder);

    std::optional<HistoryPlayer> player(const std::string& player_id);
    // The totals of a player in one format (zero hands when nothing is stored).
    PlayerTotals totals(const std::string& player_id, FormatScope format);
    // The hands in `format` of each of these players who has any, in one read.
    std::map<std::string, std::int64_t> hand_counts(const std::vector<std::string>& player_ids, FormatScope format);
    std::vector<StoredHand> hands_of(const std::string& player_id, std::int64_t limit);
    std::int64_t hand_count();
    // Rises with every hand stored: tells readers that counts have moved.
    std::int64_t last_hand_row();
    // The players seated in the first `limit` hands stored after `row`.
    NewHandPlayers players_of_hands_after(std::int64_t row, std::int64_t limit);
    std::map<std::string, std::int64_t> skip_counts(const std::string& room);
    // Tables with a hand written while the service watched and stored within the last `window`; newest first.
    std::vector<RealTable> live_tables_within(std::chrono::milliseconds window);
    // The table's latest hand: its seats, capacity and format, with the hero's seat; nullopt before its first hand.
    std::optional<TableSeating> latest_seating(const std::string& room, const std::string& table_name);

private:
    explicit HistoryStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}
    // One of the statements run often, prepared once and kept, reset and bound to `values`.
    Statement& prepared(std::size_t slot, std::string_view sql, const std::vector<SqlValue>& values,
                        Binding binding = Binding::copied);
    // Runs one of them to its end.
    void run(std::size_t slot, std::string_view sql, const std::vector<SqlValue>& values);
    void begin();
    // Ends the commit in progress, committed or undone; undo() also forgets what it learnt in it.
    void discard();
    void undo();
    // The player's number, given at his first hand.
    std::int64_t player_number(const std::string& room, const std::string& name);
    // False when the room already has the hand.
    bool store_hand(const Hand& hand, const std::vector<PlayerHandCounts>& counts, bool live, std::int64_t now,
                    const std::string& stored_at);

    std::unique_ptr<Database> db_;
    std::vector<std::unique_ptr<Statement>> prepared_;  // finalised before the connection closes
    // The commit in progress, declared last: rolled back before the statements are finalised.
    std::optional<Transaction> open_;
    // Its counts by player number, written once per player and format when it commits.
    std::unordered_map<std::int64_t, std::array<std::optional<PlayerTotals>, 3>> pending_totals_;  // by FormatScope
    // Players' numbers by "{room}:{name}", known to be stored; forgotten when another connection wrote.
    std::unordered_map<std::string, std::int64_t> player_numbers_;
    std::int64_t data_version_ = -1;  // PRAGMA data_version when this connection last began a commit
    std::int64_t pending_hands_ = 0;
    std::int64_t pending_batches_ = 0;
};

// The table key the store gives real tables ("{room}:{table name}"), shared with the scenario's tables.
std::string real_table_key(const std::string& room, const std::string& table_name);
// A player's id ("{room}:{name}"): the key of his rows and notes, and the id the pages see.
std::string history_player_id(const std::string& room, const std::string& name);

}  // namespace velarin
