#pragma once
// Everything the service must not forget, in one SQLite database: folders, hands and their favourites,
// notes, render observations, the revision counters and the history of writes.
// Methods raise DatabaseError; callers answer it as a server error.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "database.hpp"
#include "json.hpp"
#include "result.hpp"

namespace velarin {

// A favourite as a scenario states it, stored only when the hand has none yet.
struct FavoriteSeed {
    bool is_favorite = false;
    std::int64_t generation = 1;
    std::int64_t revision = 0;
    std::optional<std::string> updated_at;
};

struct HandRecord {
    std::string storage_hand_id;
    std::string hand_id;
    std::string canonical_hand_id;
    std::optional<std::string> hand_date;
    Json hero_cards;
    bool favorite_available = true;
};

struct FavoriteState {
    std::string storage_hand_id;
    std::string canonical_hand_id;
    bool is_favorite = false;
    std::int64_t generation = 1;
    std::int64_t revision = 0;
    std::optional<std::string> updated_at;
};

struct FavoriteWrite {
    bool is_favorite = false;
    std::int64_t expected_revision = 0;
    std::int64_t expected_generation = 0;
    std::string expected_canonical_hand_id;
    std::string request_id;
};

enum class WriteOutcome { applied, replayed, conflict, not_found, request_reused };

struct FavoriteWriteResult {
    WriteOutcome outcome = WriteOutcome::not_found;
    FavoriteState state;
    std::int64_t operation_revision = 0;
};

struct NoteRecord {
    std::string text;
    std::int64_t revision = 0;
    std::optional<std::string> updated_at;
};

struct NoteWriteResult {
    WriteOutcome outcome = WriteOutcome::applied;
    NoteRecord note;
};

struct Observation {
    std::string room;
    std::string table_identifier;
    std::int64_t window_handle = 0;
    Json counter_revision;
    Json bundle_revision;
    std::string received_at_utc;
    std::string applied_at_utc;
    std::string signal;
    double latency_ms = 0;
};

struct TableCounters {
    std::int64_t counter_revision = 0;
    std::int64_t bundle_revision = 0;
};

// Creates the store's tables (and brings older databases up to date); raises DatabaseError.
void create_store_schema(Database& db);

class Store {
public:
    static Result<std::unique_ptr<Store>> open(const std::string& path);

    std::int64_t matches_revision() const;
    // Never waits for the disk but once per many thousand revisions; a revision is never handed out twice, a
    // restart and a crash included.
    std::int64_t raise_matches_revision();

    TableCounters table_counters(const std::string& table_key);
    void set_table_counters(const std::string& table_key, const TableCounters& counters);

    std::optional<std::string> source_path(const std::string& room);
    void set_source_path(const std::string& room, const std::optional<std::string>& path);

    // Adds the scenario's hands and favourites that are not stored yet.
    void seed_hand(const std::string& table_key, const HandRecord& hand, const std::optional<FavoriteSeed>& favorite);
    void add_hand(const std::string& table_key, const HandRecord& hand);
    std::optional<HandRecord> last_hand(const std::string& table_key);
    std::optional<FavoriteState> favorite(const std::string& storage_hand_id);
    FavoriteWriteResult write_favorite(const std::string& storage_hand_id, const FavoriteWrite& write,
                                       const std::string& body);
    // A change made elsewhere (another device, a clean-up): raises the revision.
    FavoriteState change_favorite(const std::string& canonical_hand_id, std::optional<bool> is_favorite,
                                  std::optional<std::int64_t> generation);
    void record_favorite_refusal(const std::string& storage_hand_id, const std::string& body, int status);
    Json favorite_history();

    NoteRecord note(const std::string& player_key);
    void seed_note(const std::string& player_key, const std::string& text);
    NoteWriteResult write_note(const std::string& player_key, const std::string& text, std::int64_t expected_revision,
                               const std::string& body);
    void record_note_refusal(const std::string& player_key, const std::string& body, int status);
    Json note_history();

    void add_observation(const Observation& observation);
    Json observations();
    // Per table ("{room}:{table_identifier}"): count, min, p50, p90, p99, max and mean latency in ms.
    Json latency_distribution();

    // Forgets the user's data (folders, hands, favourites, notes, observations, histories); revisions stay.
    void clear_user_data();

private:
    explicit Store(std::unique_ptr<Database> db) : db_(std::move(db)) {}
    FavoriteState favorite_of(const HandRecord& hand);
    std::optional<HandRecord> hand(const std::string& storage_hand_id);
    void record_favorite(const std::string& storage_hand_id, const std::string& request_id, const std::string& body,
                         int status, const std::string& outcome, std::int64_t revision);
    void record_note(const std::string& player_key, const std::string& body, int status, const std::string& outcome,
                     std::int64_t revision);

    void reserve_revisions();

    std::unique_ptr<Database> db_;
    std::unique_ptr<Statement> note_query_;  // finalised before the connection closes
    std::int64_t matches_revision_ = 0;
    std::int64_t reserved_revision_ = 0;
};

}  // namespace velarin
