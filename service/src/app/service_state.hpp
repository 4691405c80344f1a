#pragma once
// The service's whole state behind one lock: the store, the live tables and the windows on the display.
// Every operation answers a status and a JSON body, as the HTTP routes send them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history_import.hpp"
#include "hand_count_cache.hpp"
#include "history_store.hpp"
#include "live_tables.hpp"
#include "scenario.hpp"
#include "store.hpp"
#include "window_finder.hpp"

namespace velarin {

struct Answer {
    int status = 200;
    Json body;
};

Answer error_answer(int status, const std::string& code, const std::string& detail);

class ServiceState {
public:
    // `history` reads what `import` (running on its own thread) stores.
    ServiceState(std::unique_ptr<Store> store, const Scenario& scenario, std::unique_ptr<HistoryStore> history,
                 HistoryImport& import);

    Answer health() const;
    Answer sources();
    Answer save_source(const std::string& room, const Json& request);
    // The serialised WindowMatches; the revision rises whenever the matches change.
    std::string window_matches();
    Answer table_management();
    Answer favorite(const std::string& storage_hand_id);
    Answer write_favorite(const std::string& storage_hand_id, const Json& request, const std::string& body);
    Answer note(const std::string& player_id);
    Answer write_note(const std::string& player_id, const Json& request, const std::string& body);
    Answer note_refused(const std::string& player_id, const std::string& body, int status, const std::string& detail);
    Answer add_observation(const Json& request);
    // A player of the imported histories: his profile in one format, and his last hands.
    Answer player_profile(const std::string& player_id, const std::string& format_scope);
    Answer player_hands(const std::string& player_id);
    Answer latency();

    // For tests and the demo.
    Answer load_scenario(const Scenario& scenario);
    Answer clear_user_data();
    Answer end_hand(const Json& request);
    void end_next_hand();
    Answer change_favorite(const std::string& canonical_hand_id, const Json& request);
    Answer observations();
    Answer favorite_history();
    Answer note_history();

    void set_windows(std::vector<FoundWindow> windows);
    std::int64_t hand_interval_ms() const;

private:
    // The matches array, serialised; a table's record is built again only when its fingerprint changed or a note
    // was written.
    std::string matches_text();
    const std::string& table_text(const std::string& fingerprint, const std::function<Json()>& build,
                                  std::map<std::string, std::string>& built);
    bool knows_player(const std::string& player_id);
    Json last_hand_record(const std::string& table_key);
    mutable std::mutex mutex_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<HistoryStore> history_;
    HandCountCache hand_counts_{*history_};  // declared after the store it reads
    HistoryImport& import_;
    std::int64_t history_seen_ = -1;
    Scenario scenario_;
    LiveTables tables_;
    std::vector<FoundWindow> windows_;
    std::size_t next_table_ = 0;
    bool dirty_ = true;
    // Notes are written only here: any of them makes every table's record be built again.
    std::int64_t notes_written_ = 0;
    std::map<std::string, std::string> built_tables_;  // notes written and fingerprint → the table's record
    std::string last_matches_;
    std::string matches_body_;
};

}  // namespace velarin
