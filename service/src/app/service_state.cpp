/*
 * Answers the service's routes with a status and a JSON body, from the user's stored data, the
 * imported histories and the tables of the loaded scenario. One mutex guards this state: the route
 * methods that touch it take the lock themselves, while the private helpers that build parts of an
 * answer expect it to be held. Changes that can alter the matched tables mark the cached text
 * dirty, and the next request for the matches builds it again, raising the stored revision when
 * the text differs. Folder changes are only handed to the import, whose own loop acts on them.
 */
#include "service_state.hpp"

#include <algorithm>
#include <map>

#include "clock.hpp"
#include "real_profiles.hpp"
#include "real_tables.hpp"
#include "sources.hpp"
#include "text.hpp"

namespace velarin {

namespace {

// 2^53 - 1: up to here a reader that keeps JSON numbers as doubles holds every integer exactly.
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;
constexpr std::size_t kMaxNoteCodePoints = 2000;
// A real table stays in the table management this long after its last hand.
constexpr std::chrono::minutes kTableInPlay{15};

Answer ok(Json body) { return Answer{200, std::move(body)}; }

bool is_room(const std::string& room) {
    return std::any_of(std::begin(kRooms), std::end(kRooms), [&](const char* known) { return room == known; });
}

// Gives nullopt for a missing member as well as for a negative, fractional, too large or
// non-numeric one; a caller that must tell them apart checks contains() first. It may be called
// before the request is known to be an object, since contains() is false for any other JSON type.
std::optional<std::int64_t> safe_count(const Json& request, const char* key) {
    if (!request.contains(key)) return std::nullopt;
    const Json& value = request.at(key);
    // Unsigned values are compared before the cast: one above the signed range would otherwise
    // turn negative. The parser stores non-negative integers this way, and 1.0 is a float and
    // falls through to the refusal below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(kMaxSafeInteger)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0) return std::nullopt;
    return value.get<std::int64_t>();
}

// An absent text is written as null, so the member is present in the answer either way.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The same record serves reads, acknowledgements and the `current` member of a conflict, so a
// client can read all three alike.
Json favorite_json(const FavoriteState& state) {
    return {{"storage_hand_id", state.storage_hand_id},
            {"canonical_hand_id", state.canonical_hand_id},
            {"is_favorite", state.is_favorite},
            {"generation", state.generation},
            {"revision", state.revision},
            {"updated_at", optional_text(state.updated_at)}};
}

Json note_json(const NoteRecord& note) {
    return {{"text", note.text}, {"revision", note.revision}, {"updated_at", optional_text(note.updated_at)}};
}

}  // namespace

// The refusals below all have this shape; a conflict adds the stored record to it as `current`.
Answer error_answer(int status, const std::string& code, const std::string& detail) {
    return Answer{status, {{"error", code}, {"detail", detail}}};
}

// The import is held by reference and must outlive this object. Setting the folders here only
// records them and wakes the import loop, so construction does not wait for any file to be read. A
// room without a stored path is given no folder and is not imported.
ServiceState::ServiceState(std::unique_ptr<Store> store, const Scenario& scenario,
                           std::unique_ptr<HistoryStore> history, HistoryImport& import)
    : store_(std::move(store)), history_(std::move(history)), import_(import), scenario_(scenario) {
    tables_.load(scenario_, *store_);
    for (const char* room : kRooms) import_.set_folder(room, store_->source_path(room));
}

Answer ServiceState::health() const {
    return ok({{"service", "hud_service"}, {"scope", "historical-only"}, {"status", "ok"}});
}

// Works in two steps: what the mutex guards is copied first, then the folders are examined from
// the copies. The paths may therefore have changed again by the time the answer is made.
Answer ServiceState::sources() {
    std::map<std::string, std::optional<std::string>> paths;
    std::map<std::string, std::vector<std::string>> candidates;
    std::map<std::string, std::map<std::string, std::int64_t>> skipped;
    {
        std::lock_guard lock(mutex_);
        for (const char* room : kRooms) {
            paths[room] = store_->source_path(room);
            candidates[room] = scenario_.rooms[room].candidates;
            skipped[room] = history_->skip_counts(room);
        }
    }
    // Folders are looked at outside the lock: a slow disk must not hold up the other routes.
    Json rooms = Json::object();
    for (const char* room : kRooms) {
        std::vector<std::string>& listed = candidates[room];
        // The scenario's candidates keep their place and detected folders follow, without repeats:
        // A, B from the scenario and B, C detected give A, B, C.
        for (std::string& folder : detected_folders(room)) {
            if (std::find(listed.begin(), listed.end(), folder) == listed.end()) listed.push_back(folder);
        }
        rooms[room] = room_source(paths[room], listed);
        rooms[room]["skipped_hands"] = skipped[room];  // per reason, other games included
    }
    return ok({{"rooms", rooms}});
}

// A null path is valid and turns the room's import off. The answer is the room's part of
// sources(), so it shows the folder as it is found after the change.
Answer ServiceState::save_source(const std::string& room, const Json& request) {
    if (!is_room(room)) return error_answer(404, "unknown_room", "Room inconnue.");
    if (!request.is_object() || !request.contains("path") ||
        !(request.at("path").is_string() || request.at("path").is_null())) {
        return error_answer(400, "invalid_body", "Le corps doit être {\"path\": texte ou null}.");
    }
    std::optional<std::string> path;
    if (request.at("path").is_string()) path = request.at("path").get<std::string>();
    // The limit is in bytes, so a path with accented letters reaches it with fewer characters.
    if (path && path->size() > 4096) return error_answer(422, "path_too_long", "Ce chemin est trop long.");
    {
        std::lock_guard lock(mutex_);
        store_->set_source_path(room, path);
    }
    // Told only after the store has taken the path: if the store throws, the import keeps its
    // former folder.
    import_.set_folder(room, path);
    // sources() takes the lock itself, which is why the scope above has already released it.
    const Answer all = sources();
    return ok(all.body.at("rooms").at(room));
}

// Returns a table's JSON text, from this pass, from the pass before, or newly built, in that
// order. The reference points into `built` and stays valid while more entries are added, because a
// std::map does not move its nodes. Needs the lock held.
const std::string& ServiceState::table_text(const std::string& fingerprint, const std::function<Json()>& build,
                                            std::map<std::string, std::string>& built) {
    // The count of written notes is part of the key, so one note makes all earlier texts unusable:
    // with fingerprint F, the key goes from 3, separator, F to 4, separator, F, and the text is
    // built anew. Two windows with the same key in one pass share one text.
    auto [entry, added] = built.try_emplace(std::to_string(notes_written_) + '\x1f' + fingerprint);
    if (added) {
        const auto kept = built_tables_.find(entry->first);
        entry->second = kept != built_tables_.end() ? std::move(kept->second) : build().dump();
    }
    return entry->second;
}

// Builds the array as text rather than as a Json value, so that the kept table texts are put in as
// they are, without being parsed and dumped again. Scenario tables come first, then the windows
// that only the imported histories explain. Needs the lock held.
std::string ServiceState::matches_text() {
    std::string matches = "[";
    matches.reserve(last_matches_.size() + 1024);
    std::map<std::string, std::string> built;  // what the next build may keep
    const auto add = [&](const Json& window, const std::string& table) {
        // The opening bracket is the first character, so a size above 1 means that an element is
        // already there and a comma is due.
        if (matches.size() > 1) matches += ',';
        matches += R"({"table":)";
        matches += table;
        matches += R"(,"window":)";
        matches += window.dump();
        matches += '}';
    };
    std::vector<std::int64_t> claimed;  // windows a scenario table holds
    for (const LiveTable& table : tables_.tables()) {
        const WindowSeed& seed = table.seed.window;
        FoundWindow window{0,
                           seed.title,
                           table.seed.executable,
                           static_cast<std::int32_t>(seed.left),
                           static_cast<std::int32_t>(seed.top),
                           static_cast<std::int32_t>(seed.width),
                           static_cast<std::int32_t>(seed.height)};
        std::int64_t handle = seed.handle.value_or(0);
        // A seed with its own handle is matched with the seed's position and size, whatever is on
        // screen. One without a handle needs a window with exactly its title and is left out when
        // there is none; the window found is claimed, so that the loop over the histories does not
        // list it a second time.
        if (!seed.handle) {
            const auto found = std::find_if(windows_.begin(), windows_.end(),
                                            [&](const FoundWindow& w) { return w.title == seed.title; });
            if (found == windows_.end()) continue;
            window = *found;
            handle = found->handle;
            claimed.push_back(handle);
        }
        // The executable is the seed's even when the window was found on screen; the tables from
        // the histories below report the window's own.
        const Json window_record{
            {"handle", handle},       {"title", window.title}, {"executable", table.seed.executable},
            {"left", window.left},    {"top", window.top},     {"width", window.width},
            {"height", window.height}};
        // The fingerprint is computed in every pass, but the table itself is built only when no
        // text is kept under it. It must therefore change with whatever changes the built table,
        // notes excepted, which the key counts apart.
        add(window_record, table_text(
                               tables_.fingerprint(table, hand_counts_),
                               [&] { return tables_.matched_table(table, *store_, *history_); }, built));
    }
    // Every other window whose title names a table of the imported histories.
    for (const FoundWindow& window : windows_) {
        if (std::find(claimed.begin(), claimed.end(), window.handle) != claimed.end()) continue;
        // No fingerprint means that the title names no imported table. With one, the build below
        // calls value() and so relies on the same title giving a table.
        const auto fingerprint = real_table_fingerprint(window.title, *history_, hand_counts_);
        if (!fingerprint) continue;
        add({{"handle", window.handle},
             {"title", window.title},
             {"executable", window.executable},
             {"left", window.left},
             {"top", window.top},
             {"width", window.width},
             {"height", window.height}},
            table_text(
                *fingerprint, [&] { return real_matched_table(window.title, *store_, *history_).value(); }, built));
    }
    // Replacing the whole map drops the texts of tables that were not matched in this pass, so it
    // does not grow with every table ever seen.
    built_tables_ = std::move(built);
    matches += ']';
    return matches;
}

// Answers from the cached body unless something changed. Hands stored by the import do not set
// dirty_ themselves: they are noticed here, when hand_counts_.follow() gives another value than
// last time.
std::string ServiceState::window_matches() {
    std::lock_guard lock(mutex_);
    const std::int64_t history = hand_counts_.follow();
    if (history != history_seen_) {
        history_seen_ = history;
        dirty_ = true;
    }
    if (dirty_ || matches_body_.empty()) {
        std::string matches = matches_text();
        std::int64_t revision = store_->matches_revision();
        // A rebuild does not by itself raise the revision: when a window opens that matches no
        // table, the text comes out the same and a revision of 5 stays 5. Only a different text,
        // or a revision still at 0, raises it.
        if (matches != last_matches_ || revision == 0) {
            revision = store_->raise_matches_revision();
            last_matches_ = std::move(matches);
        }
        // last_matches_ is already JSON text, so the body is put together around it; it must stay
        // apart from the body, as it is what the next rebuild is compared with.
        matches_body_ = "{\"revision\":" + std::to_string(revision) + ",\"matches\":";
        matches_body_ += last_matches_;
        matches_body_ += '}';
        dirty_ = false;
    }
    return matches_body_;
}

// Gives null when the table has no hand yet. `favorite` is null when its state is unavailable, and
// favorite_status tells this from a known state. Needs the lock held.
Json ServiceState::last_hand_record(const std::string& table_key) {
    const auto last = store_->last_hand(table_key);
    if (!last) return nullptr;
    Json hand = {{"storage_hand_id", last->storage_hand_id},
                 {"hand_id", last->hand_id},
                 {"hand_date", optional_text(last->hand_date)},
                 {"hero_cards", last->hero_cards},
                 {"favorite_status", last->favorite_available ? "known" : "unavailable"},
                 {"favorite", nullptr}};
    // The dereference relies on the store having a state for each hand that it reports with
    // favorite_available.
    if (last->favorite_available) hand["favorite"] = favorite_json(*store_->favorite(last->storage_hand_id));
    return hand;
}

// Lists the scenario's managed tables first, then those in play from the histories, leaving out
// the ones already listed under the same key.
Answer ServiceState::table_management() {
    std::lock_guard lock(mutex_);
    Json tables = Json::array();
    std::vector<std::string> listed;
    for (const LiveTable& table : tables_.tables()) {
        // A table skipped here does not enter `listed`, so it can still appear below if the
        // histories have it in play.
        if (!is_room(table.seed.room) || !table.seed.managed) continue;
        tables.push_back({{"room", table.seed.room},
                          {"table_identifier", table.seed.table_identifier},
                          {"table_name", table.seed.table_name},
                          {"hand", last_hand_record(table.key)}});
        listed.push_back(table.key);
    }
    // Tables in play: a hand of theirs was written while the service watched, not long ago.
    for (const RealTable& table : history_->live_tables_within(kTableInPlay)) {
        // The key has to be formed as the scenario tables' keys are, or one table would be listed
        // twice. These tables have no identifier apart from their name, which fills both members.
        const std::string key = real_table_key(table.room, table.table_name);
        if (std::find(listed.begin(), listed.end(), key) != listed.end()) continue;
        tables.push_back({{"room", table.room},
                          {"table_identifier", table.table_name},
                          {"table_name", table.table_name},
                          {"hand", last_hand_record(key)}});
    }
    return ok({{"tables", tables},
               {"history_import_in_progress", scenario_.history_import_in_progress || import_.first_import_running()}});
}

Answer ServiceState::favorite(const std::string& storage_hand_id) {
    std::lock_guard lock(mutex_);
    const auto state = store_->favorite(storage_hand_id);
    if (!state) return error_answer(404, "unknown_hand", "Main inconnue.");
    return ok(favorite_json(*state));
}

// Checks the shape of the request, then leaves the comparison of revision, generation and hand to
// the store, which answers with an outcome. The raw body goes along both for a write and for a
// malformed request, which is recorded as a refusal.
Answer ServiceState::write_favorite(const std::string& storage_hand_id, const Json& request, const std::string& body) {
    FavoriteWrite write;
    const auto revision = safe_count(request, "expected_revision");
    const auto generation = safe_count(request, "expected_generation");
    // The order of the conditions matters: each member is known to exist, and to have its type,
    // before it is read. request_id must have 1 to 128 bytes.
    const bool valid = request.is_object() && request.contains("is_favorite") &&
                       request.at("is_favorite").is_boolean() && revision && generation &&
                       request.contains("expected_canonical_hand_id") &&
                       request.at("expected_canonical_hand_id").is_string() && request.contains("request_id") &&
                       request.at("request_id").is_string() && !request.at("request_id").get<std::string>().empty() &&
                       request.at("request_id").get<std::string>().size() <= 128;
    std::lock_guard lock(mutex_);
    if (!valid) {
        store_->record_favorite_refusal(storage_hand_id, body, 400);
        return error_answer(400, "invalid_body",
                            "Champs attendus : is_favorite (booléen), expected_revision et expected_generation "
                            "(entiers sûrs), expected_canonical_hand_id et request_id (textes).");
    }
    write.is_favorite = request.at("is_favorite").get<bool>();
    write.expected_revision = *revision;
    write.expected_generation = *generation;
    write.expected_canonical_hand_id = request.at("expected_canonical_hand_id").get<std::string>();
    write.request_id = request.at("request_id").get<std::string>();
    const FavoriteWriteResult result = store_->write_favorite(storage_hand_id, write, body);
    switch (result.outcome) {
        case WriteOutcome::not_found:
            return error_answer(404, "unknown_hand", "Main inconnue.");
        case WriteOutcome::request_reused:
            return error_answer(422, "request_id_reused", "Cet identifiant de requête a servi pour une autre main.");
        case WriteOutcome::conflict: {
            Answer answer = error_answer(409, "conflict", "Le favori a changé depuis la lecture.");
            answer.body["current"] = favorite_json(result.state);
            return answer;
        }
        // A repeated request is acknowledged with 200 like the first one, and `replayed` tells the
        // two apart.
        case WriteOutcome::applied:
        case WriteOutcome::replayed:
            break;
    }
    // Set for a replay too; that costs one rebuild, and an unchanged text keeps its revision.
    dirty_ = true;
    Json ack = favorite_json(result.state);
    ack["request_id"] = write.request_id;
    ack["replayed"] = result.outcome == WriteOutcome::replayed;
    ack["operation_revision"] = result.operation_revision;
    return ok(ack);
}

// Unlike the profile, a note can be read for a player known only from the scenario, as
// knows_player looks in both places.
Answer ServiceState::note(const std::string& player_id) {
    std::lock_guard lock(mutex_);
    if (!knows_player(player_id)) return error_answer(404, "unknown_player", "Joueur inconnu.");
    return ok(note_json(store_->note(player_id)));
}

// Takes the lock itself, so write_note calls it only before taking its own. Status 422 is for a
// readable body whose text is not acceptable, any other status for a body of the wrong shape.
Answer ServiceState::note_refused(const std::string& player_id, const std::string& body, int status,
                                  const std::string& detail) {
    std::lock_guard lock(mutex_);
    store_->record_note_refusal(player_id, body, status);
    return error_answer(status, status == 422 ? "invalid_note" : "invalid_body", detail);
}

// Refuses in a fixed order: wrong shape 400, unacceptable text 422, unknown player 404, outdated
// revision 409. The text is checked before the lock is taken, so a long note does not hold up
// other routes.
Answer ServiceState::write_note(const std::string& player_id, const Json& request, const std::string& body) {
    const auto revision = safe_count(request, "expected_revision");
    if (!request.is_object() || !request.contains("text") || !request.at("text").is_string() || !revision) {
        return note_refused(player_id, body, 400,
                            "Champs attendus : text (texte) et expected_revision (entier sûr positif ou nul).");
    }
    const std::string text = request.at("text").get<std::string>();
    if (!is_valid_utf8(text)) return note_refused(player_id, body, 422, "La note n'est pas un texte UTF-8 valide.");
    // Counted in code points, after the UTF-8 check: 2000 times "é" is 4000 bytes and is accepted.
    if (count_code_points(text) > kMaxNoteCodePoints) {
        return note_refused(player_id, body, 422, "La note ne peut pas dépasser 2 000 caractères.");
    }
    std::lock_guard lock(mutex_);
    if (!knows_player(player_id)) return error_answer(404, "unknown_player", "Joueur inconnu.");
    const NoteWriteResult result = store_->write_note(player_id, text, *revision, body);
    if (result.outcome == WriteOutcome::conflict) {
        Answer answer = error_answer(409, "conflict", "La note a changé depuis la lecture.");
        answer.body["current"] = note_json(result.note);
        return answer;
    }
    // Changes the keys used by table_text, so that no table text built before this note is used
    // again; dirty_ alone would rebuild the list from the kept texts.
    ++notes_written_;
    dirty_ = true;
    return ok(note_json(result.note));
}

Answer ServiceState::add_observation(const Json& request) {
    // True only for a non-empty text in an object. As `room` is tested first, the conditions after
    // it can rely on the request being an object.
    const auto text = [&](const char* key) {
        return request.is_object() && request.contains(key) && request.at(key).is_string() &&
               !request.at(key).get<std::string>().empty();
    };
    if (!text("room") || !text("table_identifier") || !text("signal") || !text("received_at_utc") ||
        !text("applied_at_utc") || !request.contains("window_handle") ||
        !request.at("window_handle").is_number_integer() || !request.contains("counter_revision") ||
        !request.contains("bundle_revision")) {
        return error_answer(400, "invalid_body",
                            "Champs attendus : room, table_identifier, window_handle, counter_revision, "
                            "bundle_revision, received_at_utc, applied_at_utc, signal.");
    }
    // The two revisions are kept as the JSON values they came as, of whatever type; the latency is
    // 0 until both times are parsed.
    Observation observation{request.at("room").get<std::string>(),
                            request.at("table_identifier").get<std::string>(),
                            request.at("window_handle").get<std::int64_t>(),
                            request.at("counter_revision"),
                            request.at("bundle_revision"),
                            request.at("received_at_utc").get<std::string>(),
                            request.at("applied_at_utc").get<std::string>(),
                            request.at("signal").get<std::string>(),
                            0};
    const auto received = parse_utc_iso(observation.received_at_utc);
    const auto applied = parse_utc_iso(observation.applied_at_utc);
    if (!received || !applied) {
        return error_answer(422, "invalid_time", "Les heures doivent être au format ISO 8601 UTC (…T…Z).");
    }
    // Equal times are accepted and give a latency of 0; times parsed to 1000 and 1250 give 250.
    if (*applied < *received) {
        return error_answer(422, "invalid_time", "applied_at_utc précède received_at_utc.");
    }
    observation.latency_ms = *applied - *received;
    std::lock_guard lock(mutex_);
    store_->add_observation(observation);
    return ok({{"stored", true}, {"latency_ms", observation.latency_ms}});
}

// Needs the lock held. The scenario's tables are asked first, and the histories only when they do
// not know the player.
bool ServiceState::knows_player(const std::string& player_id) {
    return tables_.knows_player(player_id) || history_->player(player_id).has_value();
}

// Only players of the imported histories have a profile: one known from the scenario alone gets
// 404 here. The scope is parsed first, so an unknown scope gives 400 whoever the player is.
Answer ServiceState::player_profile(const std::string& player_id, const std::string& format_scope) {
    const auto format = parse_format_scope(format_scope);
    if (!format) {
        return error_answer(400, "invalid_format_scope",
                            "format_scope attendu : \"cash_game\", \"tournament\" ou \"expresso\".");
    }
    std::lock_guard lock(mutex_);
    const auto player = history_->player(player_id);
    if (!player) return error_answer(404, "unknown_player", "Joueur inconnu.");
    const PlayerTotals totals = history_->totals(player_id, *format);
    return ok({{"player_id", player_id},
               {"room", player->room},
               {"name", player->name},
               {"format_scope", format_scope},
               {"hands", totals.hands},
               {"profile", real_profile(totals, *format)},
               {"manual_note", note_json(store_->note(player_id))}});
}

// Asks the histories for at most 100 hands. Favorites live in the other store, so each hand is
// looked up there, and one without a state gets null.
Answer ServiceState::player_hands(const std::string& player_id) {
    std::lock_guard lock(mutex_);
    if (!history_->player(player_id)) return error_answer(404, "unknown_player", "Joueur inconnu.");
    Json hands = Json::array();
    for (const StoredHand& hand : history_->hands_of(player_id, 100)) {
        const auto favorite = store_->favorite(hand.storage_hand_id);
        hands.push_back({{"storage_hand_id", hand.storage_hand_id},
                         {"room", hand.room},
                         {"hand_id", hand.hand_id},
                         {"table_name", hand.table_name},
                         {"format_scope", hand.format_scope},
                         {"played_at", hand.played_at},
                         {"favorite", favorite ? favorite_json(*favorite) : Json(nullptr)}});
    }
    return ok({{"player_id", player_id}, {"hands", hands}});
}

Answer ServiceState::latency() {
    std::lock_guard lock(mutex_);
    return ok({{"tables", store_->latency_distribution()}});
}

// Replaces the tables but neither the import folders nor the known windows. The scenario is copied
// first and the tables are loaded from the copy, so the caller's object may go away afterwards.
Answer ServiceState::load_scenario(const Scenario& scenario) {
    std::lock_guard lock(mutex_);
    scenario_ = scenario;
    tables_.load(scenario_, *store_);
    // The turn starts again at the first table, as the old position belonged to another list.
    next_table_ = 0;
    built_tables_.clear();  // the new tables may have the same keys and counters
    dirty_ = true;
    return ok({{"loaded", true}, {"tables", scenario_.tables.size()}});
}

// Withdraws the folders, then empties both stores and the counts made from the histories. The
// scenario stays loaded: its tables are loaded again from it, into the emptied store.
Answer ServiceState::clear_user_data() {
    for (const char* room : kRooms) import_.set_folder(room, std::nullopt);
    std::lock_guard lock(mutex_);
    store_->clear_user_data();
    history_->clear();
    hand_counts_.clear();
    tables_.load(scenario_, *store_);
    built_tables_.clear();  // notes and hands start again from revision and count zero
    dirty_ = true;
    return ok({{"cleared", true}});
}

// Ends a hand at the table the request names, or at the next one in turn. A named table does not
// move the turn.
Answer ServiceState::end_hand(const Json& request) {
    std::lock_guard lock(mutex_);
    const auto& tables = tables_.tables();
    if (tables.empty()) return error_answer(404, "no_table", "Aucune table.");
    // The remainder wraps the turn: with 3 tables and next_table_ at 2, index 2 is used and 3 is
    // kept, which the next call turns into 0.
    std::size_t index = next_table_ % tables.size();
    if (request.is_object() && request.contains("table_identifier")) {
        const auto found = std::find_if(tables.begin(), tables.end(), [&](const LiveTable& table) {
            // Compared as JSON values, so an identifier of another type matches nothing and ends
            // in 404. Without `room`, the first table with the identifier is taken.
            return request.at("table_identifier") == table.seed.table_identifier &&
                   (!request.contains("room") || request.at("room") == table.seed.room);
        });
        if (found == tables.end()) return error_answer(404, "unknown_table", "Table inconnue.");
        index = static_cast<std::size_t>(found - tables.begin());
    } else {
        next_table_ = index + 1;
    }
    tables_.end_hand(index, *store_);
    dirty_ = true;
    // Read after the hand has ended, so the answer carries the table's new counter revision and
    // its new last hand, which end_hand must have stored for the dereference below.
    const LiveTable& table = tables_.tables()[index];
    return ok({{"room", table.seed.room},
               {"table_identifier", table.seed.table_identifier},
               {"counter_revision", table.counters.counter_revision},
               {"hand", store_->last_hand(table.key)->storage_hand_id}});
}

// The answer is dropped, so a call without any table does nothing.
void ServiceState::end_next_hand() { end_hand(Json::object()); }

// Both members are optional, and an absent one reaches the store as nullopt. A member that is
// present must be valid: null is refused, not taken as absent.
Answer ServiceState::change_favorite(const std::string& canonical_hand_id, const Json& request) {
    std::optional<bool> is_favorite;
    std::optional<std::int64_t> generation;
    if (!request.is_object()) return error_answer(400, "invalid_body", "Objet JSON attendu.");
    if (request.contains("is_favorite")) {
        if (!request.at("is_favorite").is_boolean()) return error_answer(400, "invalid_body", "is_favorite : booléen.");
        is_favorite = request.at("is_favorite").get<bool>();
    }
    if (request.contains("generation")) {
        // safe_count gives nullopt for absent and invalid alike; inside this branch it can only
        // mean invalid.
        generation = safe_count(request, "generation");
        if (!generation) return error_answer(400, "invalid_body", "generation : entier sûr.");
    }
    std::lock_guard lock(mutex_);
    const FavoriteState state = store_->change_favorite(canonical_hand_id, is_favorite, generation);
    return ok({{"canonical_hand_id", state.canonical_hand_id},
               {"is_favorite", state.is_favorite},
               {"generation", state.generation},
               {"revision", state.revision},
               {"updated_at", optional_text(state.updated_at)}});
}

// Both parts are read under one lock, so the distribution covers the same observations as the
// list.
Answer ServiceState::observations() {
    std::lock_guard lock(mutex_);
    return ok({{"observations", store_->observations()}, {"latency", store_->latency_distribution()}});
}

Answer ServiceState::favorite_history() {
    std::lock_guard lock(mutex_);
    return ok({{"history", store_->favorite_history()}});
}

Answer ServiceState::note_history() {
    std::lock_guard lock(mutex_);
    return ok({{"history", store_->note_history()}});
}

void ServiceState::set_windows(std::vector<FoundWindow> windows) {
    std::lock_guard lock(mutex_);
    // The same list reported again keeps the cached answer. The comparison includes the order, so
    // the same windows in another order count as a change.
    if (windows == windows_) return;
    windows_ = std::move(windows);
    dirty_ = true;
}

// Locked even for one number, since load_scenario may replace the scenario from another thread.
std::int64_t ServiceState::hand_interval_ms() const {
    std::lock_guard lock(mutex_);
    return scenario_.hand_interval_ms;
}

}  // namespace velarin
