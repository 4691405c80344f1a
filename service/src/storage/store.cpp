/*
 * Keeps the service's state in one SQLite connection and puts optimistic locking on top of it: a
 * write of a favourite or a note names the revision its sender last saw, and is turned down as a
 * conflict when the stored one differs. Such a write reads, compares, stores and logs its outcome
 * inside one transaction, so the history and the data move together. A missing row stands for a
 * default state with revision 0, which lets a first write go the same way as later ones. Seeding
 * adds missing rows and leaves stored ones alone, so it can run again at each start.
 */
#include "store.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "clock.hpp"

namespace velarin {

namespace {

// Runs at each open, hence IF NOT EXISTS throughout. Favourites hang on canonical_hand_id rather
// than storage_hand_id, so two stored hands with the same canonical id share one favourite. In
// hands, sequence gives the order within one table, and the index on (table_key, sequence) serves
// both the search for the last hand and the numbering of the next.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS table_counters (
  table_key TEXT PRIMARY KEY, counter_revision INTEGER NOT NULL, bundle_revision INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sources (room TEXT PRIMARY KEY, path TEXT);
CREATE TABLE IF NOT EXISTS hands (
  storage_hand_id TEXT PRIMARY KEY, table_key TEXT NOT NULL, hand_id TEXT NOT NULL,
  canonical_hand_id TEXT NOT NULL, hand_date TEXT, hero_cards TEXT NOT NULL,
  favorite_available INTEGER NOT NULL, sequence INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS hands_by_table ON hands (table_key, sequence);
CREATE TABLE IF NOT EXISTS favorites (
  canonical_hand_id TEXT PRIMARY KEY, is_favorite INTEGER NOT NULL, generation INTEGER NOT NULL,
  revision INTEGER NOT NULL, updated_at TEXT);
CREATE TABLE IF NOT EXISTS favorite_requests (
  request_id TEXT PRIMARY KEY, storage_hand_id TEXT NOT NULL, operation_revision INTEGER NOT NULL,
  fingerprint TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS favorite_history (
  id INTEGER PRIMARY KEY, at TEXT NOT NULL, storage_hand_id TEXT NOT NULL, request_id TEXT, body TEXT NOT NULL,
  status INTEGER NOT NULL, outcome TEXT NOT NULL, revision INTEGER);
CREATE TABLE IF NOT EXISTS notes (
  player_key TEXT PRIMARY KEY, text TEXT NOT NULL, revision INTEGER NOT NULL, updated_at TEXT);
CREATE TABLE IF NOT EXISTS note_history (
  id INTEGER PRIMARY KEY, at TEXT NOT NULL, player_key TEXT NOT NULL, body TEXT NOT NULL,
  status INTEGER NOT NULL, outcome TEXT NOT NULL, revision INTEGER);
CREATE TABLE IF NOT EXISTS render_observations (
  id INTEGER PRIMARY KEY, room TEXT NOT NULL, table_identifier TEXT NOT NULL, window_handle INTEGER NOT NULL,
  counter_revision TEXT NOT NULL, bundle_revision TEXT NOT NULL, received_at_utc TEXT NOT NULL,
  applied_at_utc TEXT NOT NULL, signal TEXT NOT NULL, latency_ms REAL NOT NULL, stored_at TEXT NOT NULL);
)sql";

// Revisions of the window matches are handed out in memory from a block reserved on disk beforehand: raising one
// waits for no disk, and none is handed out twice after a crash (the meta row holds the highest that may have been).
constexpr std::int64_t kRevisionBlock = 100000;

// An absent text becomes SQL NULL, not an empty string, so reading the column back gives an absent
// value again.
SqlValue optional_text(const std::optional<std::string>& text) { return text ? SqlValue(*text) : SqlValue(nullptr); }

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// These names are stored in the outcome column of both history tables and given out again by the
// history methods; renaming one would leave old rows with the former name.
const char* outcome_name(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::applied:
            return "applied";
        case WriteOutcome::replayed:
            return "replayed";
        case WriteOutcome::conflict:
            return "conflict";
        case WriteOutcome::not_found:
            return "not_found";
        case WriteOutcome::request_reused:
            return "request_reused";
    }
    return "unknown";
}

// A replayed write counts as a success like the first one, so a sender that lost the first answer
// sees the same status 200 on its retry. The status is stored next to the outcome name, which
// still tells the two apart.
int outcome_status(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::applied:
        case WriteOutcome::replayed:
            return 200;
        case WriteOutcome::conflict:
            return 409;
        case WriteOutcome::not_found:
            return 404;
        case WriteOutcome::request_reused:
            return 422;
    }
    return 500;
}

// Text form of what a favourite request asks for, compared later to tell a repeat from a reused
// id. For a write that sets the favourite and expects revision 3, generation 1 and hand "r-100" it
// is [true,3,1,"r-100"]. The request id is left out because it is the key the text is stored
// under. The format is kept on disk, so changing the fields or their order makes stored requests
// differ from their own repeats.
std::string fingerprint(const FavoriteWrite& write) {
    return Json::array({write.is_favorite, write.expected_revision, write.expected_generation,
                        write.expected_canonical_hand_id})
        .dump();
}

}  // namespace

void create_store_schema(Database& db) {
    db.execute_script(kSchema);
    // Databases made before requests had fingerprints: their old requests no longer count as repeats.
    auto columns = db.prepare("SELECT 1 FROM pragma_table_info('favorite_requests') WHERE name = 'fingerprint'");
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a new column has to be
    // added here. SQLite accepts a NOT NULL column on an existing table only with a non-null
    // default.
    if (!columns.step()) db.execute("ALTER TABLE favorite_requests ADD COLUMN fingerprint TEXT NOT NULL DEFAULT ''");
}

// Turns both kinds of failure, a database that does not open and a DatabaseError while preparing
// it, into a failed Result, so callers need no catch for a DatabaseError here. The schema has to
// come first, since the revision is read from one of its tables.
Result<std::unique_ptr<Store>> Store::open(const std::string& path) {
    auto db = Database::open(path);
    if (!db) return fail(db.error());
    std::unique_ptr<Store> store(new Store(std::move(db.value())));
    try {
        create_store_schema(*store->db_);
        auto stored = store->db_->prepare("SELECT value FROM meta WHERE key = 'matches_revision'");
        // The stored number is the end of the last reserved block, not the last revision used, so
        // a restart skips the rest of that block. After a stop at revision 42 with 100000
        // reserved, the count resumes at 100000, the next block ends at 200000 and the first raise
        // gives 100001. A new database has no row and starts from 0.
        if (stored.step()) store->matches_revision_ = stored.int_column(0);
        store->reserve_revisions();
    } catch (const DatabaseError& error) {
        return fail("cannot prepare database " + path + ": " + error.text);
    }
    return store;
}

std::int64_t Store::matches_revision() const { return matches_revision_; }

std::int64_t Store::raise_matches_revision() {
    ++matches_revision_;
    // The new block is written before the first number in it is returned. With 100000 reserved,
    // 100000 itself is still handed out without a write; 100001 goes past the end and reserves up
    // to 200001.
    if (matches_revision_ > reserved_revision_) reserve_revisions();
    return matches_revision_;
}

// Counts the block from the current revision, so matches_revision_ must hold its final value
// before this is called: open loads the stored number first, and raise_matches_revision increments
// first.
void Store::reserve_revisions() {
    reserved_revision_ = matches_revision_ + kRevisionBlock;
    db_->execute(
        "INSERT INTO meta (key, value) VALUES ('matches_revision', ?) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
        {reserved_revision_});
}

// An unknown table gives zeros in both counters. LiveTables::load takes a counter_revision of 0 as
// the sign that nothing was stored yet, so stored counters should start above 0.
TableCounters Store::table_counters(const std::string& table_key) {
    auto statement = db_->prepare("SELECT counter_revision, bundle_revision FROM table_counters WHERE table_key = ?");
    statement.bind(1, table_key);
    if (!statement.step()) return {};
    return {statement.int_column(0), statement.int_column(1)};
}

// Replaces both counters of the table with the given values and does not compare them with the
// stored ones; the caller does the counting.
void Store::set_table_counters(const std::string& table_key, const TableCounters& counters) {
    db_->execute(
        "INSERT INTO table_counters (table_key, counter_revision, bundle_revision) VALUES (?, ?, ?) "
        "ON CONFLICT (table_key) DO UPDATE SET counter_revision = excluded.counter_revision, "
        "bundle_revision = excluded.bundle_revision",
        {table_key, counters.counter_revision, counters.bundle_revision});
}

std::optional<std::string> Store::source_path(const std::string& room) {
    auto statement = db_->prepare("SELECT path FROM sources WHERE room = ?");
    statement.bind(1, room);
    // A room without a row and a room whose path is NULL both come back as an absent path; callers
    // cannot tell them apart here.
    return statement.step() ? statement.text_column(0) : std::nullopt;
}

// An absent path keeps the room's row and sets its path to NULL, so this also serves to unset a
// folder.
void Store::set_source_path(const std::string& room, const std::optional<std::string>& path) {
    db_->execute("INSERT INTO sources (room, path) VALUES (?, ?) ON CONFLICT (room) DO UPDATE SET path = excluded.path",
                 {room, optional_text(path)});
}

void Store::seed_hand(const std::string& table_key, const HandRecord& seed,
                      const std::optional<FavoriteSeed>& favorite) {
    // The hand and its favourite are stored in one transaction, so a hand is not committed ahead
    // of the favourite that belongs to it.
    Transaction transaction(*db_);
    auto existing = db_->prepare("SELECT 1 FROM hands WHERE storage_hand_id = ?");
    existing.bind(1, seed.storage_hand_id);
    // Looks the hand up first because add_hand uses a plain INSERT, which fails on a known
    // storage_hand_id. A hand already stored keeps its old fields and its place in the sequence,
    // even if the seed now differs.
    if (!existing.step()) add_hand(table_key, seed);
    if (favorite) {
        // OR IGNORE keeps an existing favourite, so a user's change survives seeding the same
        // scenario again. The key is the canonical id: a second seeded hand with the same one does
        // not replace the first one's favourite.
        db_->execute(
            "INSERT OR IGNORE INTO favorites (canonical_hand_id, is_favorite, generation, revision, updated_at) "
            "VALUES (?, ?, ?, ?, ?)",
            {seed.canonical_hand_id, std::int64_t{favorite->is_favorite}, favorite->generation, favorite->revision,
             optional_text(favorite->updated_at)});
    }
    transaction.commit();
}

// The subquery numbers the hand one past the highest sequence of its table, so the first hand gets
// 1 and one after 7 gets 8. table_key is therefore bound twice, the second time for the subquery.
// A storage_hand_id that already exists violates the primary key and makes the insert fail.
void Store::add_hand(const std::string& table_key, const HandRecord& hand) {
    db_->execute(
        "INSERT INTO hands (storage_hand_id, table_key, hand_id, canonical_hand_id, hand_date, hero_cards, "
        "favorite_available, sequence) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "(SELECT COALESCE(MAX(sequence), 0) + 1 FROM hands WHERE table_key = ?))",
        {hand.storage_hand_id, table_key, hand.hand_id, hand.canonical_hand_id, optional_text(hand.hand_date),
         hand.hero_cards.dump(), std::int64_t{hand.favorite_available}, table_key});
}

namespace {
// read_hand takes these columns by position, so the order here and the indexes there must change
// together. Callers append their own WHERE clause, which is why the text ends in a space.
constexpr const char* kHandColumns =
    "SELECT storage_hand_id, hand_id, canonical_hand_id, hand_date, hero_cards, favorite_available FROM hands ";

// Expects a statement that stands on a row selected with kHandColumns. The dereferenced texts are
// columns the schema declares as keys or NOT NULL; hand_date may be NULL and is passed on as an
// optional. hero_cards was stored as JSON text by add_hand and is parsed back here.
HandRecord read_hand(const Statement& statement) {
    return HandRecord{*statement.text_column(0),
                      *statement.text_column(1),
                      *statement.text_column(2),
                      statement.text_column(3),
                      Json::parse(*statement.text_column(4)),
                      statement.int_column(5) != 0};
}

// Nearest-rank percentile of sorted, non-empty values.
double percentile(const std::vector<double>& sorted, double p) {
    // Scales p to the index range 0 to size - 1 and rounds to the closest index, halves upwards.
    // With ten values, p = 0.5 gives 4.5 and so index 5, and p = 0.9 gives 8.1 and so index 8. An
    // empty vector would make size() - 1 wrap around, so callers must pass at least one value.
    const auto rank = static_cast<std::size_t>(std::lround(p * static_cast<double>(sorted.size() - 1)));
    return sorted[std::min(rank, sorted.size() - 1)];
}
}  // namespace

std::optional<HandRecord> Store::last_hand(const std::string& table_key) {
    // Goes by sequence, the order of insertion, and not by hand_date, which may be absent.
    auto statement = db_->prepare(std::string(kHandColumns) + "WHERE table_key = ? ORDER BY sequence DESC LIMIT 1");
    statement.bind(1, table_key);
    if (!statement.step()) return std::nullopt;
    return read_hand(statement);
}

std::optional<HandRecord> Store::hand(const std::string& storage_hand_id) {
    auto statement = db_->prepare(std::string(kHandColumns) + "WHERE storage_hand_id = ?");
    statement.bind(1, storage_hand_id);
    if (!statement.step()) return std::nullopt;
    return read_hand(statement);
}

// Uses just the two ids of the hand. Without a row in favorites the state keeps its defaults: not
// a favourite, generation 1, revision 0. These are the values a first write has to expect.
FavoriteState Store::favorite_of(const HandRecord& hand) {
    FavoriteState state;
    state.storage_hand_id = hand.storage_hand_id;
    state.canonical_hand_id = hand.canonical_hand_id;
    auto statement =
        db_->prepare("SELECT is_favorite, generation, revision, updated_at FROM favorites WHERE canonical_hand_id = ?");
    statement.bind(1, hand.canonical_hand_id);
    if (statement.step()) {
        state.is_favorite = statement.int_column(0) != 0;
        state.generation = statement.int_column(1);
        state.revision = statement.int_column(2);
        state.updated_at = statement.text_column(3);
    }
    return state;
}

// Absent means that the hand itself is unknown; a stored hand without a favourite still gives a
// state. LiveTables::end_hand relies on this to test whether an id is taken.
std::optional<FavoriteState> Store::favorite(const std::string& storage_hand_id) {
    const auto found = hand(storage_hand_id);
    if (!found) return std::nullopt;
    return favorite_of(*found);
}

// Checks in a fixed order: the hand must exist, then the request id is looked up, then the
// expected values are compared, and then the favourite changes. The first check that fails decides
// the outcome. The result carries the current stored state in all cases but not_found, so a sender
// with a conflict can see what it missed.
FavoriteWriteResult Store::write_favorite(const std::string& storage_hand_id, const FavoriteWrite& write,
                                          const std::string& body) {
    Transaction transaction(*db_);
    FavoriteWriteResult result;
    const auto found = hand(storage_hand_id);
    if (!found) {
        result.outcome = WriteOutcome::not_found;
    } else {
        result.state = favorite_of(*found);
        auto earlier = db_->prepare(
            "SELECT storage_hand_id, operation_revision, fingerprint FROM favorite_requests WHERE request_id = ?");
        earlier.bind(1, write.request_id);
        // The repeat has to be recognised before the revisions are compared. A write that expected
        // 3 raised the revision to 4; its retry still says 3 and would otherwise be answered as a
        // conflict.
        if (earlier.step()) {
            // A repeat is the same request sent again; the same id with other content is another request.
            const auto earlier_hand = hand(*earlier.text_column(0));
            // Compares canonical ids, so a repeat sent through another stored copy of the same
            // hand still counts as the same request. If the hand of the earlier request is no
            // longer stored, the id counts as reused.
            const bool same_request = earlier_hand && earlier_hand->canonical_hand_id == found->canonical_hand_id &&
                                      *earlier.text_column(2) == fingerprint(write);
            result.outcome = same_request ? WriteOutcome::replayed : WriteOutcome::request_reused;
            // The revision the first write produced, which can lie behind the state:
            // operation_revision 4 with state.revision 6 means that two more changes followed.
            result.operation_revision = earlier.int_column(1);
        } else if (write.expected_canonical_hand_id != result.state.canonical_hand_id ||
                   write.expected_generation != result.state.generation ||
                   write.expected_revision != result.state.revision) {
            result.outcome = WriteOutcome::conflict;
        } else {
            result.state.is_favorite = write.is_favorite;
            result.state.revision += 1;
            result.state.updated_at = utc_now_iso();
            // The update leaves generation out because the check above found it equal to the
            // stored one. The insert needs it for a hand without a row, where it is the default 1.
            db_->execute(
                "INSERT INTO favorites (canonical_hand_id, is_favorite, generation, revision, updated_at) "
                "VALUES (?, ?, ?, ?, ?) ON CONFLICT (canonical_hand_id) DO UPDATE SET "
                "is_favorite = excluded.is_favorite, revision = excluded.revision, updated_at = excluded.updated_at",
                {result.state.canonical_hand_id, std::int64_t{result.state.is_favorite}, result.state.generation,
                 result.state.revision, optional_text(result.state.updated_at)});
            // Remembers the request id for applied writes alone. After a conflict the same id can
            // be sent again with fresh expected values and is judged as a new request.
            db_->execute(
                "INSERT INTO favorite_requests (request_id, storage_hand_id, operation_revision, fingerprint) "
                "VALUES (?, ?, ?, ?)",
                {write.request_id, storage_hand_id, result.state.revision, fingerprint(write)});
            result.outcome = WriteOutcome::applied;
            result.operation_revision = result.state.revision;
        }
    }
    // Runs for each outcome, inside the transaction, so turned down writes show in the history
    // too. For not_found the state is still the default one and the logged revision is 0.
    record_favorite(storage_hand_id, write.request_id, body, outcome_status(result.outcome),
                    outcome_name(result.outcome), result.state.revision);
    transaction.commit();
    return result;
}

// Changes a favourite without expected values, request id or history entry. An absent argument
// leaves its field as stored, but the revision rises even if both are absent, so a write_favorite
// that still expects the former revision ends in a conflict. A canonical id without a row gets
// one, starting from the defaults.
FavoriteState Store::change_favorite(const std::string& canonical_hand_id, std::optional<bool> is_favorite,
                                     std::optional<std::int64_t> generation) {
    Transaction transaction(*db_);
    // favorite_of looks up by canonical id alone, so a record with just that field is enough. The
    // returned state has an empty storage_hand_id for the same reason.
    HandRecord probe;
    probe.canonical_hand_id = canonical_hand_id;
    FavoriteState state = favorite_of(probe);
    if (is_favorite) state.is_favorite = *is_favorite;
    if (generation) state.generation = *generation;
    state.revision += 1;
    state.updated_at = utc_now_iso();
    db_->execute(
        "INSERT INTO favorites (canonical_hand_id, is_favorite, generation, revision, updated_at) VALUES (?, ?, ?, ?, "
        "?) "
        "ON CONFLICT (canonical_hand_id) DO UPDATE SET is_favorite = excluded.is_favorite, "
        "generation = excluded.generation, revision = excluded.revision, updated_at = excluded.updated_at",
        {canonical_hand_id, std::int64_t{state.is_favorite}, state.generation, state.revision,
         optional_text(state.updated_at)});
    transaction.commit();
    return state;
}

void Store::record_favorite(const std::string& storage_hand_id, const std::string& request_id, const std::string& body,
                            int status, const std::string& outcome, std::int64_t revision) {
    // An empty request id is stored as NULL, so the history shows null for an entry without one.
    db_->execute(
        "INSERT INTO favorite_history (at, storage_hand_id, request_id, body, status, outcome, revision) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {utc_now_iso(), storage_hand_id, request_id.empty() ? SqlValue(nullptr) : SqlValue(request_id), body,
         std::int64_t{status}, outcome, revision});
}

// For requests turned down before write_favorite could judge them. There is no request id or
// revision to log, so the entry carries null and 0, and the favourite is left untouched.
void Store::record_favorite_refusal(const std::string& storage_hand_id, const std::string& body, int status) {
    record_favorite(storage_hand_id, "", body, status, "refused", 0);
}

// Oldest entry first: id is an INTEGER PRIMARY KEY that SQLite assigns on insert, which gives a
// steadier order than the time text, where two entries may be equal.
Json Store::favorite_history() {
    Json history = Json::array();
    auto statement = db_->prepare(
        "SELECT at, storage_hand_id, request_id, body, status, outcome, revision FROM favorite_history ORDER BY id");
    while (statement.step()) {
        history.push_back({{"at", *statement.text_column(0)},
                           {"storage_hand_id", *statement.text_column(1)},
                           {"request_id", optional_json(statement.text_column(2))},
                           {"body", *statement.text_column(3)},
                           {"status", statement.int_column(4)},
                           {"outcome", *statement.text_column(5)},
                           {"revision", statement.int_column(6)}});
    }
    return history;
}

// An unknown player gives an empty text, revision 0 and no time, so a first note is written with
// an expected revision of 0.
NoteRecord Store::note(const std::string& player_key) {
    // Read for every player of every table each time the matches are built: prepared once.
    if (!note_query_) {
        note_query_ = std::make_unique<Statement>(db_->handle(),
                                                  "SELECT text, revision, updated_at FROM notes WHERE player_key = ?");
    } else {
        // SQLite refuses to bind a statement that is still in progress. The reset at the end is
        // not reached when a step raises an error, so the statement is also reset before its next
        // use.
        note_query_->reset();
    }
    Statement& statement = *note_query_;
    statement.bind(1, player_key);
    NoteRecord note;
    if (statement.step()) note = {*statement.text_column(0), statement.int_column(1), statement.text_column(2)};
    statement.reset();  // a statement left on its row would hold the connection's read on an old state
    return note;
}

// A seeded note starts at revision 1, so the first edit must expect 1, while a player without a
// note is at 0. An existing note is kept, whatever its text.
void Store::seed_note(const std::string& player_key, const std::string& text) {
    db_->execute("INSERT OR IGNORE INTO notes (player_key, text, revision, updated_at) VALUES (?, ?, 1, ?)",
                 {player_key, text, utc_now_iso()});
}

// Compares one number alone: with the note at revision 2, a write expecting 2 stores revision 3,
// and sending it again is a conflict, as notes have no request ids to recognise a repeat. On a
// conflict the result holds the stored note, not the text that was sent.
NoteWriteResult Store::write_note(const std::string& player_key, const std::string& text,
                                  std::int64_t expected_revision, const std::string& body) {
    Transaction transaction(*db_);
    NoteWriteResult result{WriteOutcome::applied, note(player_key)};
    if (result.note.revision != expected_revision) {
        result.outcome = WriteOutcome::conflict;
    } else {
        // The new record is built completely before it replaces result.note, so the revision read
        // on the right is still the old one.
        result.note = NoteRecord{text, result.note.revision + 1, utc_now_iso()};
        db_->execute(
            "INSERT INTO notes (player_key, text, revision, updated_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (player_key) DO UPDATE SET text = excluded.text, revision = excluded.revision, "
            "updated_at = excluded.updated_at",
            {player_key, text, result.note.revision, optional_text(result.note.updated_at)});
    }
    // Logs the revision after the decision: the new one for an applied write, the unchanged stored
    // one for a conflict.
    record_note(player_key, body, outcome_status(result.outcome), outcome_name(result.outcome), result.note.revision);
    transaction.commit();
    return result;
}

void Store::record_note(const std::string& player_key, const std::string& body, int status, const std::string& outcome,
                        std::int64_t revision) {
    db_->execute("INSERT INTO note_history (at, player_key, body, status, outcome, revision) VALUES (?, ?, ?, ?, ?, ?)",
                 {utc_now_iso(), player_key, body, std::int64_t{status}, outcome, revision});
}

// Logs a request that did not get as far as write_note, with revision 0, and leaves the note as it
// is.
void Store::record_note_refusal(const std::string& player_key, const std::string& body, int status) {
    record_note(player_key, body, status, "refused", 0);
}

// Oldest first by id, as for favourites. The player_key column is given out under the name
// player_id.
Json Store::note_history() {
    Json history = Json::array();
    auto statement =
        db_->prepare("SELECT at, player_key, body, status, outcome, revision FROM note_history ORDER BY id");
    while (statement.step()) {
        history.push_back({{"at", *statement.text_column(0)},
                           {"player_id", *statement.text_column(1)},
                           {"body", *statement.text_column(2)},
                           {"status", statement.int_column(3)},
                           {"outcome", *statement.text_column(4)},
                           {"revision", statement.int_column(5)}});
    }
    return history;
}

// Both revisions are JSON values and are stored as their JSON text. That keeps the number 5 apart
// from the string "5", and observations() parses them back to the same type.
void Store::add_observation(const Observation& observation) {
    db_->execute(
        "INSERT INTO render_observations (room, table_identifier, window_handle, counter_revision, bundle_revision, "
        "received_at_utc, applied_at_utc, signal, latency_ms, stored_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {observation.room, observation.table_identifier, observation.window_handle, observation.counter_revision.dump(),
         observation.bundle_revision.dump(), observation.received_at_utc, observation.applied_at_utc,
         observation.signal, observation.latency_ms, utc_now_iso()});
}

Json Store::observations() {
    Json list = Json::array();
    auto statement = db_->prepare(
        "SELECT room, table_identifier, window_handle, counter_revision, bundle_revision, received_at_utc, "
        "applied_at_utc, signal, latency_ms, stored_at FROM render_observations ORDER BY id");
    while (statement.step()) {
        list.push_back({{"room", *statement.text_column(0)},
                        {"table_identifier", *statement.text_column(1)},
                        {"window_handle", statement.int_column(2)},
                        {"counter_revision", Json::parse(*statement.text_column(3))},
                        {"bundle_revision", Json::parse(*statement.text_column(4))},
                        {"received_at_utc", *statement.text_column(5)},
                        {"applied_at_utc", *statement.text_column(6)},
                        {"signal", *statement.text_column(7)},
                        {"latency_ms", statement.double_column(8)},
                        {"stored_at", *statement.text_column(9)}});
    }
    return list;
}

// Groups the latencies by table in memory and sorts each group, which the minimum, maximum and
// percentiles depend on. A group comes into being with its first value, so none is empty and the
// divisions hold. For 10, 20 and 60 ms: p50 is 20, p90 falls on index 1.8, rounded to 2, and is
// 60, and the mean is 30.
Json Store::latency_distribution() {
    std::map<std::string, std::vector<double>> per_table;
    auto statement = db_->prepare("SELECT room, table_identifier, latency_ms FROM render_observations");
    while (statement.step()) {
        per_table[*statement.text_column(0) + ":" + *statement.text_column(1)].push_back(statement.double_column(2));
    }
    Json tables = Json::object();
    for (auto& [key, values] : per_table) {
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (const double value : values) sum += value;
        tables[key] = {{"count", values.size()},
                       {"min_ms", values.front()},
                       {"p50_ms", percentile(values, 0.5)},
                       {"p90_ms", percentile(values, 0.9)},
                       {"p99_ms", percentile(values, 0.99)},
                       {"max_ms", values.back()},
                       {"mean_ms", sum / static_cast<double>(values.size())}};
    }
    return tables;
}

void Store::clear_user_data() {
    Transaction transaction(*db_);
    // meta and table_counters are left out on purpose of the list, so revisions go on rising after
    // a clear instead of repeating numbers already given out. A new table with user data has to be
    // added here.
    for (const char* table : {"sources", "hands", "favorites", "favorite_requests", "favorite_history", "notes",
                              "note_history", "render_observations"}) {
        // A table name cannot be a bound parameter in SQL, so it is joined into the text; the
        // names come from the fixed list above.
        db_->execute(std::string("DELETE FROM ") + table);
    }
    transaction.commit();
}

}  // namespace velarin
