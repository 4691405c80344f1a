// The import of real history files by the running service: folders on disk, appends, rewrites, renames, a folder
// that goes away, restarts and kill -9, read back through the HTTP routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "sample_hands.hpp"
#include "service_process.hpp"

namespace velarin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Hand `number` of table "Alpha II": Cid opens, everybody folds, Cid wins 1.5 big blinds.
std::string stolen_hand(int number) {
    // Cid raises to $3 and gets $2 back, so he has put in $1. He collects $2.50, his dollar plus
    // the blinds of $0.50 and $1, for a gain of $1.50, or 1.5 big blinds. Each hand thus adds one
    // raise, one steal and 1.5 to his counts, and the sums expected below follow from that. Tests
    // give each hand its own number, since a repeated number stands for the same hand.
    return pokerstars_hand(std::to_string(number), {"Ann", "Bob", "Cid", "Dee"}, 4,
                           "Ann: posts small blind $0.50\nBob: posts big blind $1\n*** HOLE CARDS ***\n"
                           "Dealt to Dee [Ah Kd]\n"
                           "Cid: raises $2 to $3\nDee: folds\nAnn: folds\nBob: folds\n"
                           "Uncalled bet ($2) returned to Cid\nCid collected $2.50 from pot\n") +
           "\n\n\n";
}

// Creates the file if needed, but not its folder. Binary mode keeps the bytes as given, and the
// stream is closed on return, so the text is in the file before the caller goes on to wait for the
// service.
void append(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// The scenario has no tables, so players and hands can come only from the imported files. A data
// folder is passed when a later process must go on from what an earlier one stored.
ServiceOptions options_with(const fs::path& data = {}) {
    ServiceOptions options{Json{{"tables", Json::array()}}};
    options.data_folder = data;
    return options;
}

// Opens a new client for each call and adds the HTTP status to the body, so callers can check both
// in one value. The body must be a JSON object for that key to be added; when no answer comes at
// all, the result is null.
Json get_json(ServiceProcess& service, const std::string& path) {
    auto answer = service.client()->Get(path.c_str());
    if (!answer) return nullptr;
    Json body = Json::parse(answer->body, nullptr, false);
    body["http_status"] = answer->status;
    return body;
}

// Cid's hands in cash games as the service counts them (0 while he is unknown).
std::int64_t cid_hands(ServiceProcess& service) {
    // An imported player's id is the room, a colon and the name, encoded here because it becomes
    // one part of a path.
    const Json profile = get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/profiles/cash_game");
    return profile.value("http_status", 0) == 200 ? profile.at("hands").get<std::int64_t>() : 0;
}

// Waits until the count is reached and has stayed there while the import had time to go past it.
bool settles_at(ServiceProcess& service, std::int64_t hands) {
    // Polls every 50 ms for at most 20 s. The steady clock keeps the limit right even if the
    // system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cid_hands(service) == hands) {
            // The second reading decides, with no further try: if 3 is expected and the count was
            // only passing through on its way to 4, the answer is false. When the count is already
            // right, this pause is also what shows that a half-written or repeated hand added
            // nothing.
            std::this_thread::sleep_for(300ms);
            return cid_hands(service) == hands;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Saving the path is all that starts the import. The ASSERT leaves this helper only, not the test
// that called it.
void watch(ServiceProcess& service, const fs::path& folder) {
    ASSERT_EQ(put_json(*service.client(), "/sources/pokerstars", {{"path", folder.string()}})->status, 200);
}

TEST(HistoryImport, ReadsEveryFileThenWhatIsAppendedAndWaitsForAHandStillBeingWritten) {
    TempFolder histories;
    fs::create_directories(histories.path() / "Alpha");
    // Three hands in two files, one of them in a subfolder, all written before the service knows
    // the folder.
    append(histories.path() / "HH1.txt", stolen_hand(1) + stolen_hand(2));
    append(histories.path() / "Alpha" / "HH2.txt", stolen_hand(3));
    ServiceProcess service(options_with());
    ASSERT_TRUE(service.ready());
    watch(service, histories.path());
    ASSERT_TRUE(settles_at(service, 3));
    const Json before = get_json(service, "/table-management");
    EXPECT_FALSE(before.at("history_import_in_progress").get<bool>());
    EXPECT_EQ(before.at("tables"), Json::array());  // old hands: no table in play

    // Half a hand: nothing yet; the rest: counted.
    const std::string next = stolen_hand(4);
    // The cut falls at half the bytes, inside the hand. The service must leave the piece
    // uncounted, then join it with the rest: the count stays at 3, then goes to 4.
    append(histories.path() / "HH1.txt", next.substr(0, next.size() / 2));
    EXPECT_TRUE(settles_at(service, 3));
    append(histories.path() / "HH1.txt", next.substr(next.size() / 2));
    EXPECT_TRUE(settles_at(service, 4));
    // A hand written while watched: its table is in play, with its last hand and the hero's cards.
    const Json tables = get_json(service, "/table-management").at("tables");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].at("room"), "pokerstars");
    EXPECT_EQ(tables[0].at("table_identifier"), "Alpha II");
    // The storage id is made of the room, the table name and the hand's number.
    EXPECT_EQ(tables[0].at("hand").at("storage_hand_id"), "pokerstars:Alpha II:4");
    // Two plain strings in braces make a JSON array; the parentheses keep their comma from
    // splitting the macro's arguments.
    EXPECT_EQ(tables[0].at("hand").at("hero_cards"), (Json{"Ah", "Kd"}));
    EXPECT_TRUE(tables[0].at("hand").at("hand_date").get<std::string>().ends_with("Z"));  // ISO 8601 UTC
    EXPECT_EQ(tables[0].at("hand").at("favorite").at("is_favorite"), false);
    // A new file in a new subfolder.
    fs::create_directories(histories.path() / "Beta" / "Gamma");
    // The folders didn't exist when the path was saved, so new subfolders must be noticed while
    // the service runs.
    append(histories.path() / "Beta" / "Gamma" / "HH3.txt", stolen_hand(5));
    EXPECT_TRUE(settles_at(service, 5));

    const Json profile = get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/profiles/cash_game");
    const Json& metrics = profile.at("profile").at("consultation").at("metrics");
    // Cid raised before the flop in all five hands: 5 of 5, raw 1.0.
    EXPECT_EQ(metrics.at("pfr"), (Json{{"raw", 1.0}, {"is_defined", true}, {"numerator", 5}, {"denominator", 5}}));
    EXPECT_EQ(metrics.at("steal_preflop").at("numerator"), 5);
    // Five hands at 1.5 big blinds each make 7.5; over 100 hands that is 7.5 / 5 * 100 = 150.
    EXPECT_EQ(metrics.at("bb_100").at("numerator"), 7.5);
    EXPECT_EQ(metrics.at("bb_100").at("raw"), 150.0);
    // No hand reaches a flop, so there has been no occasion for this statistic and it is undefined
    // rather than 0.
    EXPECT_EQ(metrics.at("wtsd").at("is_defined"), false);
    EXPECT_EQ(profile.at("profile").at("stats").at("vpip_raw"), 1.0);
    EXPECT_EQ(profile.at("profile").at("preflop_category"), nullptr);  // five hands are not enough

    const Json hands = get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/hands");
    ASSERT_EQ(hands.at("hands").size(), 5u);
    // The newest hand comes first, and the list covers all the files.
    EXPECT_EQ(hands.at("hands")[0].at("storage_hand_id"), "pokerstars:Alpha II:5");
    // Real players take notes; their hands take favourites.
    const std::string note = put_json(*service.client(), "/players/" + encode_component("pokerstars:Cid") + "/note",
                                      {{"text", "Vole beaucoup"}, {"expected_revision", 0}})
                                 ->body;
    EXPECT_EQ(Json::parse(note).at("revision"), 1);
    auto favorite =
        service.client()->Get(("/hands/" + encode_component("pokerstars:Alpha II:5") + "/favorite").c_str());
    ASSERT_TRUE(favorite);
    EXPECT_EQ(favorite->status, 200);
    // A player not found in the histories is a 404, while "ring", which isn't a known format, is a
    // 400 even for a player who exists.
    EXPECT_EQ(get_json(service, "/players/" + encode_component("pokerstars:Nobody") + "/hands").at("http_status"), 404);
    EXPECT_EQ(get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/profiles/ring").at("http_status"),
              400);
}

// Table "Alpha II" of the scenario on a fixed window: Cid, who plays in the histories, and Zed, who does not.
ServiceOptions alpha_table_options() {
    // A fixed window in the scenario lets the table be matched without a real one on a display.
    const Json window = {{"handle", 5151}, {"title", "Alpha II"}, {"left", 0},
                         {"top", 0},       {"width", 800},        {"height", 600}};
    // The room and the table name are those of stolen_hand, and a player is recognised by his
    // name. Both players start with no hands and no profile, so whatever /window-matches shows
    // beyond that comes from the imported files. Zed is there to show that a player without
    // histories is left alone.
    return ServiceOptions{
        Json{{"tables",
              {{{"room", "pokerstars"},
                {"table_identifier", "Alpha II"},
                {"table_name", "Alpha II"},
                {"executable", "client.exe"},
                {"format_scope", "cash_game"},
                {"seat_capacity", 6},
                {"hero_seat", 4},
                {"window", window},
                {"players",
                 {{{"player_id", "s1"}, {"name", "Cid"}, {"seat", 3}, {"hands", 0}, {"profile", nullptr}},
                  {{"player_id", "s2"}, {"name", "Zed"}, {"seat", 5}, {"hands", 0}, {"profile", nullptr}}}},
                {"hands", Json::array()}}}}}};
}

TEST(HistoryImport, PlayersOfTheHistoriesAreServedAtTheirTableWithTheirRealProfile) {
    TempFolder histories;
    append(histories.path() / "HH1.txt", stolen_hand(1) + stolen_hand(2) + stolen_hand(3));
    const ServiceOptions options = alpha_table_options();
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    // Read before the folder is set, so that the import itself has to raise it.
    const std::int64_t revision = get_json(service, "/window-matches").at("revision");
    watch(service, histories.path());
    ASSERT_TRUE(settles_at(service, 3));
    const Json matches = get_json(service, "/window-matches");
    EXPECT_GT(matches.at("revision").get<std::int64_t>(), revision);
    const Json& players = matches.at("matches")[0].at("table").at("players");
    // Cid is no longer "s1": he takes the id of the histories and their counts, 3 hands and 3
    // raises, but keeps the seat the scenario gave him.
    EXPECT_EQ(players[0].at("player_id"), "pokerstars:Cid");
    EXPECT_EQ(players[0].at("hands"), 3);
    EXPECT_EQ(players[0].at("seat"), 3);
    EXPECT_EQ(players[0].at("profile").at("consultation").at("metrics").at("pfr").at("numerator"), 3);
    EXPECT_EQ(players[0].at("profile").at("stats").at("pfr_is_defined"), true);
    EXPECT_EQ(players[0].at("profile").at("top_key_actions"), Json::array());
    EXPECT_EQ(players[1].at("player_id"), "s2");  // not in the histories: as the scenario gives him
    EXPECT_EQ(players[1].at("profile"), nullptr);
}

// The matches are kept while nothing of theirs changes, and follow at once a note, a hand at the table, and a hand
// of one of its players at another table.
TEST(HistoryImport, TheMatchesChangeWithTheirPlayersNotesAndHandsAndOnlyThen) {
    TempFolder histories;
    append(histories.path() / "HH1.txt", stolen_hand(1) + stolen_hand(2) + stolen_hand(3));
    ServiceProcess service(alpha_table_options());
    ASSERT_TRUE(service.ready());
    watch(service, histories.path());
    ASSERT_TRUE(settles_at(service, 3));
    // Returns the raw text, so two answers are compared byte for byte, revision included.
    const auto body = [&] { return service.client()->Get("/window-matches")->body; };
    const auto players = [](const std::string& text) {
        return Json::parse(text).at("matches")[0].at("table").at("players");
    };
    const auto revision = [](const std::string& text) { return Json::parse(text).at("revision").get<std::int64_t>(); };
    const std::string first = body();
    EXPECT_EQ(body(), first);

    // One step of the test: `make` changes something and waits for the import if a hand is
    // involved, and `shown` tells whether the next answer carries it.
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const Json&)> shown;  // on the players of the next answer
    };
    // A hand of two players in which the first posts the small blind and folds. It is built for
    // table "Alpha II", whose name is then replaced in the header; the name must be there, as
    // replace throws when find has found nothing.
    const auto another_table = [](int number, const std::vector<std::string>& names) {
        std::string text = pokerstars_hand(std::to_string(number), names, 1,
                                           names[0] + ": posts small blind $0.50\n" + names[1] +
                                               ": posts big blind $1\n*** HOLE CARDS ***\n" + names[0] +
                                               ": folds\nUncalled bet ($0.50) returned to " + names[1] + "\n" +
                                               names[1] + " collected $1 from pot\n") +
                           "\n\n\n";
        return text.replace(text.find("Alpha II"), 8, "Gamma I");
    };
    // The steps are run in this order on one service and build on each other: Cid's 3 hands become
    // 4, then 5. Hands at the other table are numbered from 90, away from those of stolen_hand.
    const Change changes[] = {
        {"a note on a player of the histories",
         [&] {
             put_json(*service.client(), "/players/" + encode_component("pokerstars:Cid") + "/note",
                      {{"text", "Vole"}, {"expected_revision", 0}});
         },
         [](const Json& p) { return p[0].at("manual_note").at("text") == "Vole"; }},
        {"a note on a player of the scenario",
         [&] {
             put_json(*service.client(), "/players/s2/note", {{"text", "Passif"}, {"expected_revision", 0}});
         },
         [](const Json& p) { return p[1].at("manual_note").at("text") == "Passif"; }},
        {"a hand at the table",
         [&] {
             append(histories.path() / "HH1.txt", stolen_hand(4));
             ASSERT_TRUE(settles_at(service, 4));
         },
         [](const Json& p) { return p[0].at("hands") == 4; }},
        {"a hand of Cid at another table",
         [&] {
             append(histories.path() / "HH2.txt", another_table(90, {"Cid", "Yan"}));
             ASSERT_TRUE(settles_at(service, 5));
         },
         [](const Json& p) { return p[0].at("hands") == 5; }},
    };
    std::string last = first;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        // Asked for once, with no polling: as soon as the change is accepted or counted, the next
        // answer must show it.
        const std::string next = body();
        EXPECT_TRUE(change.shown(players(next))) << players(next).dump();
        EXPECT_GT(revision(next), revision(last));
        last = next;
    }
    // A hand of other players at another table: the answer stays as it was.
    append(histories.path() / "HH2.txt", another_table(91, {"Xan", "Yan"}));
    // settles_at can't be used here, because it counts Cid's hands and he isn't in this one.
    // Waiting until Xan is known makes sure the hand has been imported; without that, an unchanged
    // answer would prove nothing.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (get_json(service, "/players/" + encode_component("pokerstars:Xan") + "/hands").value("http_status", 0) !=
               200 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    // The same text means the same revision too, so a hand that concerns nobody at the table
    // doesn't make it rise.
    EXPECT_EQ(body(), last);
}

TEST(HistoryImport, RewrittenTruncatedRenamedAndRemovedFilesAreNeverCountedTwice) {
    TempFolder histories;
    const fs::path file = histories.path() / "HH1.txt";
    append(file, stolen_hand(1) + stolen_hand(2));
    ServiceProcess service(options_with());
    ASSERT_TRUE(service.ready());
    watch(service, histories.path());
    ASSERT_TRUE(settles_at(service, 2));

    // Rewritten from the start with one hand already known and one new.
    {
        // Hand 2 is already counted and hand 3 is new, so the total must be 3; reading the file
        // again without recognising hand 2 would give 4.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << stolen_hand(2) << stolen_hand(3);
    }
    EXPECT_TRUE(settles_at(service, 3));
    // Truncated, then written again.
    fs::resize_file(file, 0);
    // The file now holds one hand where it held two, so a reading position kept from before would
    // lie past its end.
    append(file, stolen_hand(4));
    EXPECT_TRUE(settles_at(service, 4));
    // Renamed, then appended to under its new name.
    fs::rename(file, histories.path() / "HH1-renamed.txt");
    // Under its new name the file holds hand 4, already counted, and hand 5. Taking it for a new
    // file must not count hand 4 again.
    append(histories.path() / "HH1-renamed.txt", stolen_hand(5));
    EXPECT_TRUE(settles_at(service, 5));
    // Removed: what was imported stays.
    fs::remove(histories.path() / "HH1-renamed.txt");
    EXPECT_TRUE(settles_at(service, 5));
}

TEST(HistoryImport, AFolderThatGoesAwayIsAnErrorAndIsWatchedAgainWhenItComesBack) {
    TempFolder parent;
    // A subfolder of the temporary folder, so it can be removed and made again at the same path.
    const fs::path folder = parent.path() / "histories";
    fs::create_directories(folder);
    append(folder / "HH1.txt", stolen_hand(1));
    ServiceProcess service(options_with());
    ASSERT_TRUE(service.ready());
    watch(service, folder);
    ASSERT_TRUE(settles_at(service, 1));

    fs::remove_all(folder);
    // Asked for right after the removal, without waiting: the state of the folder must be true at
    // the time of the request.
    const Json sources = get_json(service, "/sources");
    EXPECT_EQ(sources.at("rooms").at("pokerstars").at("status"), "error");
    EXPECT_EQ(sources.at("rooms").at("pokerstars").at("detail"), "Ce dossier est introuvable.");
    EXPECT_TRUE(settles_at(service, 1));  // nothing imported is lost

    // The path isn't saved a second time: the service has to find the folder again by itself.
    // HH1.txt isn't written again, so the total of 2 is the hand kept from before plus the new
    // one.
    fs::create_directories(folder);
    append(folder / "HH2.txt", stolen_hand(2));
    EXPECT_TRUE(settles_at(service, 2));
    EXPECT_EQ(get_json(service, "/sources").at("rooms").at("pokerstars").at("status"), "ready");
}

// Hands written in chunks of random sizes, the service restarted or killed between chunks: each hand is counted
// exactly once whatever the cuts.
TEST(HistoryImport, ChunksRestartsAndKillsNeverLoseOrRepeatAHand) {
    // The data folder outlives each process and is how the next one knows what has already been
    // counted.
    TempFolder histories;
    TempFolder data;
    std::string text;
    const int total = 60;
    for (int i = 1; i <= total; ++i) text += stolen_hand(i);
    // A fixed seed, so the generator gives the same numbers on each run.
    std::mt19937 random(7);
    std::size_t written = 0;
    for (int round = 0; written < text.size(); ++round) {
        ServiceProcess service(options_with(data.path()));
        ASSERT_TRUE(service.ready());
        // Only the first process is given the folder. The later ones must find it in the data
        // folder, even after a kill.
        if (round == 0) watch(service, histories.path());
        for (int chunk = 0; chunk < 3 && written < text.size(); ++chunk) {
            // From 1 to 4000 bytes, and no more than what is left, so a cut can fall anywhere in a
            // hand or take in several.
            const std::size_t size = std::min<std::size_t>(std::uniform_int_distribution<std::size_t>(1, 4000)(random),
                                                           text.size() - written);
            append(histories.path() / "HH.txt", text.substr(written, size));
            written += size;
            // A pause of 0 to 39 ms, so that the stop below may come before, during or after the
            // import of a chunk.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        }
        // Even rounds kill the process with no chance to finish; odd rounds close its standard
        // input, on which it must end by itself within ten seconds.
        if (round % 2 == 0) {
            service.kill_hard();
        } else {
            service.close_stdin();
            ASSERT_TRUE(service.wait_exit(10s));
        }
    }
    // Nothing is written any more: this last process has to read whatever the earlier ones left
    // and end at exactly 60.
    ServiceProcess service(options_with(data.path()));
    ASSERT_TRUE(service.ready());
    EXPECT_TRUE(settles_at(service, total));
}

// A large folder and kill -9 in the middle of its first import, again and again: whatever commit the kill cuts,
// each file goes on from the progress committed with its hands.
TEST(HistoryImport, KilledDuringAFirstImportItEndsWithEveryHandOnce) {
    struct Case {
        // A description for the failure trace, not a path.
        const char* folder;
        int files;
        int hands_per_file;
        int hands_in_first_file;
        std::uintmax_t first_file_bytes_at_least;
    };
    // The first case makes 3000 + 19 * 150 = 5850 hands, the second 700 * 6 = 4200. In the first
    // case HH0.txt must reach 1 << 20 = 1,048,576 bytes, about 350 bytes a hand.
    const Case cases[] = {
        {"one file larger than a read, a few others", 20, 150, 3000, 1u << 20},
        {"more small files than one commit holds", 700, 6, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempFolder histories;
        TempFolder data;
        int hands = 0;
        for (int f = 0; f < c.files; ++f) {
            std::string text;
            // The number goes on from one file to the next, so no two hands are the same and
            // `hands` ends as the total expected.
            for (int i = 0; i < (f == 0 ? c.hands_in_first_file : c.hands_per_file); ++i) text += stolen_hand(++hands);
            append(histories.path() / ("HH" + std::to_string(f) + ".txt"), text);
        }
        // Guards the case itself: if the sample hands became shorter, the file might no longer be
        // larger than a read and the test would pass without trying that.
        ASSERT_GE(fs::file_size(histories.path() / "HH0.txt"), c.first_file_bytes_at_least);
        for (int round = 0; round < 4; ++round) {
            ServiceProcess service(options_with(data.path()));
            ASSERT_TRUE(service.ready());
            if (round == 0) watch(service, histories.path());
            // The kills come 100, 250, 400 and 550 ms after the service is ready, to cut the
            // import at different points.
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + 150 * round));
            service.kill_hard();
        }
        ServiceProcess service(options_with(data.path()));
        ASSERT_TRUE(service.ready());
        EXPECT_TRUE(settles_at(service, hands));
        EXPECT_FALSE(get_json(service, "/table-management").at("history_import_in_progress").get<bool>());
    }
}

TEST(HistoryImport, EveryRealHistoryFileIsImportedWithoutHarm) {
    const fs::path corpus = VELARIN_HANDS_FOLDER;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no real histories at " << corpus << ": skipped";
    ServiceProcess service(options_with());
    ASSERT_TRUE(service.ready());
    // The folders of the real histories bear the names of the rooms, so one word serves for the
    // route and for the path.
    for (const char* room : {"pokerstars", "winamax"}) {
        ASSERT_EQ(
            put_json(*service.client(), std::string("/sources/") + room, {{"path", (corpus / room).string()}})->status,
            200);
    }
    // The number of hands isn't known here, so the wait is on the import flag. The loop also ends
    // after 30 s, and the check after it tells a finished import from one that ran out of time.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (get_json(service, "/table-management").at("history_import_in_progress").get<bool>() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(get_json(service, "/table-management").at("history_import_in_progress").get<bool>());
    EXPECT_EQ(get_json(service, "/health").at("http_status"), 200);
    // A skipped hand is counted per reason and logged with its file and line.
    EXPECT_GE(get_json(service, "/sources").at("rooms").at("pokerstars").at("skipped_hands").value("main annulée", 0),
              1);
    // Only the start of the line is looked for, up to the room's folder; the file and line that
    // follow depend on the histories present.
    EXPECT_NE(service.standard_error().find("hand skipped: " + (corpus / "pokerstars").string()), std::string::npos);
}

}  // namespace
}  // namespace velarin::testing
