/*
 * Simulates live poker tables: a scenario fills them, and each ended hand adds a stored hand,
 * raises the table's counters and moves the players' statistics at random along their current
 * rates. Hands, counters and notes live in the Store and outlast a restart, while hand counts,
 * metrics and key actions live in memory and start again from the scenario at each load. For
 * output, a player with hands in the real history is described from there, and others from the
 * simulated numbers. The fingerprint gathers the table's counters and the history hand counts into
 * one text to compare.
 */
#include "live_tables.hpp"

#include <algorithm>
#include <cmath>

#include "clock.hpp"
#include "real_profiles.hpp"
#include "real_tables.hpp"

namespace velarin {

namespace {

// Unit of a statistic: "percent", "ratio" (af) or "bb_per_100" (bb_100).
std::string statistic_unit(const std::string& id) {
    if (id == "af") return "ratio";
    if (id == "bb_100") return "bb_per_100";
    return "percent";
}

double raw_value(const LiveMetric& metric) {
    // Nothing observed reads as 0 instead of a division by zero; is_defined tells such a 0 from a
    // real one.
    if (metric.counts.denominator <= 0) return 0;
    const double ratio = metric.counts.numerator / metric.counts.denominator;
    // A percent statistic stays a fraction: 30 of 120 gives 0.25, not 25. Winnings are scaled to a
    // hundred hands, so 30 big blinds over 200 hands give 15.
    return statistic_unit(metric.id) == "bb_per_100" ? ratio * 100 : ratio;
}

// Counts are whole numbers for every statistic but the bb/100 result; write them as JSON integers.
Json number(double value) {
    // The limit is 2 to the power of 53, below which a double holds whole numbers exactly. 12.5
    // stays a double; so do larger values and infinity, which the cast could not take.
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0) return static_cast<std::int64_t>(value);
    return value;
}

bool is_defined(const LiveMetric& metric) { return metric.counts.defined && metric.counts.denominator > 0; }

// Statistics seen at every hand; the others only when the hand offers the occasion.
bool every_hand(const std::string& id) { return id == "vpip" || id == "pfr" || id == "bb_100"; }

// Counts on from a number made of digits alone: "99" gives "100", and leading zeros are lost. An
// empty, non-numeric or too long number starts a new series from the sequence instead, so "" with
// sequence 5 gives "1000005". The length limit of 17 digits keeps std::stoll within range.
std::string next_hand_number(const std::string& previous, std::int64_t sequence) {
    if (!previous.empty() &&
        std::all_of(previous.begin(), previous.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        previous.size() < 18) {
        return std::to_string(std::stoll(previous) + 1);
    }
    return std::to_string(1000000 + sequence);
}

}  // namespace

// Replaces the tables in memory and adds to the store what it lacks. Calling it again resets the
// simulated statistics, but not the stored hands, notes or counters.
void LiveTables::load(const Scenario& scenario, Store& store) {
    tables_.clear();
    reliable_hands_ = scenario.reliable_hands;
    // A fixed seed repeats the same draws for the same calls. An added or removed draw in end_hand
    // shifts all that follow it.
    random_.seed(scenario.seed);
    for (const TableSeed& seed : scenario.tables) {
        LiveTable table{seed, seed.room + ":" + seed.table_identifier, {}, {}};
        for (const HandSeed& hand : seed.hands) {
            store.seed_hand(table.key,
                            HandRecord{hand.storage_hand_id, hand.hand_id, hand.canonical_hand_id, hand.hand_date,
                                       hand.hero_cards, hand.favorite_available},
                            hand.favorite);
        }
        table.counters = store.table_counters(table.key);
        // 0 is what the store returns for a table it does not know. Stored counters are kept, so
        // the revisions go on from where they stood before a restart.
        if (table.counters.counter_revision == 0) {
            table.counters = {1, 1};
            store.set_table_counters(table.key, table.counters);
        }
        for (const PlayerSeed& player_seed : seed.players) {
            LivePlayer player{player_seed, player_seed.hands, {}, {}};
            // A player without a profile gets no metrics or key actions, so end_hand raises just
            // the hand count.
            if (player_seed.profile) {
                for (const auto& [id, counts] : player_seed.profile->metrics) player.metrics.push_back({id, counts});
                player.key_actions = player_seed.profile->key_actions;
            }
            table.players.push_back(std::move(player));
        }
        tables_.push_back(std::move(table));
    }
    for (const NoteSeed& note : scenario.notes) store.seed_note(note.player_key, note.text);
}

bool LiveTables::knows_player(const std::string& key) const {
    for (const LiveTable& table : tables_) {
        for (const LivePlayer& player : table.players) {
            if (player_key(player.seed.player_id) == key) return true;
        }
    }
    return false;
}

// Stores the new hand, then raises and stores the counters, then moves the statistics in memory.
// An index outside the tables makes at() throw before anything is changed.
void LiveTables::end_hand(std::size_t index, Store& store) {
    LiveTable& table = tables_.at(index);
    std::uniform_real_distribution<double> chance(0.0, 1.0);

    const auto previous = store.last_hand(table.key);
    // Numbers go on from the table's last stored hand; without one, the counter revision sets the
    // start. The loop below then passes over numbers already taken, since favorite() returns a
    // value for any stored hand, marked or not.
    std::string hand_id = next_hand_number(previous ? previous->hand_id : "", table.counters.counter_revision);
    while (store.favorite(table.key + ":" + hand_id)) hand_id = next_hand_number(hand_id, 0);
    std::vector<int> deck(52);
    for (int i = 0; i < 52; ++i) deck[static_cast<std::size_t>(i)] = i;
    std::shuffle(deck.begin(), deck.end(), random_);
    // Splits a number from 0 to 51 into rank (remainder by 13) and suit (quotient by 13): 0 is
    // "2c", 25 is "Ad" and 51 is "As". The first two of the shuffled deck are different cards by
    // construction.
    const auto card = [](int index) {
        return std::string(1, "23456789TJQKA"[index % 13]) + std::string(1, "cdhs"[index / 13]);
    };
    store.add_hand(table.key, HandRecord{table.key + ":" + hand_id, hand_id, table.seed.room + "-" + hand_id,
                                         utc_now_iso(), Json::array({card(deck[0]), card(deck[1])}), true});

    table.counters.counter_revision += 1;
    table.counters.bundle_revision += 1;
    store.set_table_counters(table.key, table.counters);

    for (LivePlayer& player : table.players) {
        player.hands += 1;
        for (LiveMetric& metric : player.metrics) {
            // A statistic never observed or reported undefined stays as it is, so its reading stays visible.
            if (!is_defined(metric)) continue;
            // Draws a chance just for statistics that depend on an occasion, which come up in
            // about three hands of ten.
            if (!every_hand(metric.id) && chance(random_) > 0.3) continue;
            const std::string unit = statistic_unit(metric.id);
            // Taken before the counts change, so the new hand is drawn from the old rate.
            // is_defined above guarantees a denominator over 0.
            const double rate = metric.counts.numerator / metric.counts.denominator;
            if (unit == "percent") {
                metric.counts.denominator += 1;
                // Adds a success with the probability of the current rate, so the statistic
                // wanders around its value: at 30 of 100 the hand leads to 31 of 101 in about 30%
                // of cases and to 30 of 101 otherwise.
                if (chance(random_) < rate) metric.counts.numerator += 1;
            } else if (unit == "ratio") {
                // One more action: aggressive with the odds the current factor gives.
                if (chance(random_) < rate / (1 + rate)) {
                    // The factor is numerator to denominator, so 3 means three aggressive actions
                    // to one other, and the odds are 3 / (1 + 3) = 0.75. One side grows per
                    // action, not both.
                    metric.counts.numerator += 1;
                } else {
                    metric.counts.denominator += 1;
                }
            } else {
                metric.counts.denominator += 1;
                // The draw spreads over -10 to 10, is rounded and halved, which gives -5 to 5 in
                // steps of 0.5.
                const double swing = std::round((chance(random_) - 0.5) * 20) / 2;  // half big blinds
                // The average per hand is rounded to halves too, so a total in half blinds stays
                // one: a rate of 0.3 adds 0.5 before the swing.
                metric.counts.numerator += std::round(rate * 2) / 2 + swing;
            }
        }
        // The test for an empty list comes first because size() - 1 below would wrap around.
        if (!player.key_actions.empty() && chance(random_) < 0.3) {
            std::uniform_int_distribution<std::size_t> pick(0, player.key_actions.size() - 1);
            player.key_actions[pick(random_)].occurrences += 1;
            // Keeps the most frequent action first, the order in which player_record lists them.
            // The stable sort leaves actions with equal counts in their former order.
            std::stable_sort(
                player.key_actions.begin(), player.key_actions.end(),
                [](const KeyActionSeed& a, const KeyActionSeed& b) { return a.occurrences > b.occurrences; });
        }
    }
}

// Builds the record from the scenario, the simulated numbers and the stored note. Without a
// profile it returns early with the profile left null, but the note is still there.
Json LiveTables::player_record(const LivePlayer& player, Store& store) const {
    const NoteRecord note = store.note(player_key(player.seed.player_id));
    Json record{{"player_id", player.seed.player_id},
                {"name", player.seed.name},
                {"seat", player.seed.seat},
                {"hands", player.hands},
                {"profile", nullptr},
                {"manual_note",
                 {{"text", note.text},
                  {"revision", note.revision},
                  {"updated_at", note.updated_at ? Json(*note.updated_at) : Json(nullptr)}}}};
    if (!player.seed.profile) return record;
    const ProfileSeed& seed = *player.seed.profile;
    // Starts from a copy of the scenario's own fields; stats, consultation and top_key_actions are
    // set afterwards and replace fields of the same name.
    Json profile = seed.fields;
    Json stats = Json::object();
    Json metrics = Json::object();
    for (const LiveMetric& metric : player.metrics) {
        stats[metric.id + "_raw"] = raw_value(metric);
        stats[metric.id + "_is_defined"] = is_defined(metric);
        metrics[metric.id] = {{"raw", raw_value(metric)},
                              {"is_defined", is_defined(metric)},
                              {"numerator", number(metric.counts.numerator)},
                              {"denominator", number(metric.counts.denominator)}};
    }
    profile["stats"] = stats;
    if (seed.consultation) {
        // A reliability stated in the scenario wins over the threshold. Otherwise the player is
        // reliable from exactly reliable_hands_ hands on, so the answer can change as hands are
        // played.
        profile["consultation"] = {{"hands_played", player.hands},
                                   {"is_reliable", seed.reliable.value_or(player.hands >= reliable_hands_)},
                                   {"metrics", metrics}};
    } else {
        profile["consultation"] = nullptr;
    }
    Json actions = Json::array();
    for (const KeyActionSeed& action : player.key_actions) {
        actions.push_back(
            {{"action_id", action.action_id}, {"label", action.label}, {"occurrences", action.occurrences}});
    }
    profile["top_key_actions"] = actions;
    record["profile"] = profile;
    return record;
}

std::optional<FormatScope> LiveTables::format_of(const LiveTable& table) {
    // A missing scope is treated as JSON null, so an absent field and one that is not a string
    // both end as no format.
    const Json& scope =
        table.seed.match_fields.contains("format_scope") ? table.seed.match_fields.at("format_scope") : Json(nullptr);
    return scope.is_string() ? parse_format_scope(scope.get<std::string>()) : std::nullopt;
}

// Absent when the table has no readable format or the history holds no hands of this player in it;
// matched_table then falls back to the simulated record.
std::optional<Json> LiveTables::real_player_record(const LiveTable& table, const LivePlayer& player, Store& store,
                                                   HistoryStore& history) {
    const auto format = format_of(table);
    if (!format) return std::nullopt;
    if (history.totals(history_player_id(table.seed.room, player.seed.name), *format).hands == 0) return std::nullopt;
    // The namespace is needed: inside the class the plain name would find this method and not the
    // free function.
    return velarin::real_player_record(table.seed.room, player.seed.name, player.seed.seat, *format, store, history);
}

Json LiveTables::matched_table(const LiveTable& table, Store& store, HistoryStore& history) const {
    Json record{{"room", table.seed.room}, {"table_identifier", table.seed.table_identifier}};
    // The scenario's fields are copied over room and table_identifier and may replace them, while
    // the counters and players are set later and win over fields of the same name.
    for (const auto& [key, value] : table.seed.match_fields.items()) record[key] = value;
    record["counter_revision"] = table.counters.counter_revision;
    record["bundle_revision"] = table.counters.bundle_revision;
    Json players = Json::array();
    for (const LivePlayer& player : table.players) {
        auto real = real_player_record(table, player, store, history);
        players.push_back(real ? std::move(*real) : player_record(player, store));
    }
    record["players"] = players;
    return record;
}

// Joins key, counters and history hand counts into a text that changes when one of them does. The
// separator keeps neighbours apart: without it, counters 1 and 23 would read the same as 12 and 3.
// Notes are not part of it.
std::string LiveTables::fingerprint(const LiveTable& table, HandCountCache& counts) const {
    constexpr char kSeparator = '\x1f';
    std::string text = table.key + kSeparator + std::to_string(table.counters.counter_revision) + kSeparator +
                       std::to_string(table.counters.bundle_revision);
    const auto format = format_of(table);
    // Without a format matched_table uses no history either, so the counters are enough.
    if (!format) return text;
    std::vector<std::string> real_ids;
    for (const LivePlayer& player : table.players) {
        real_ids.push_back(history_player_id(table.seed.room, player.seed.name));
    }
    // Asks for all players of the table in one call. An id missing from the answer is written as
    // 0, and the players' order in the table fixes the order of the text.
    const auto hands = counts.hand_counts(real_ids, *format);
    for (const std::string& real_id : real_ids) {
        const auto found = hands.find(real_id);
        text += kSeparator + real_id + kSeparator + std::to_string(found != hands.end() ? found->second : 0);
    }
    return text;
}

}  // namespace velarin
