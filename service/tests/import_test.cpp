// The import of real history files by the running service: folders on disk, appends, rewrites, renames, a folder
// that goes away, restarts and kill -9, read back through the HTTP routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    return pokerstars_hand(std::to_string(number), {"Ann", "Bob", "Cid", "Dee"}, 4,
                           "Ann: posts small blind $0.50\nBob: posts big blind $1\n*** HOLE CARDS ***\n"
                           "Dealt to Dee [Ah Kd]\n"
                           "Cid: raises $2 to $3\nDee: folds\nAnn: folds\nBob: folds\n"
                           "Uncalled bet ($2) returned to Cid\nCid collected $2.50 from pot\n") +
           "\n\n\n";
}

void append(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

ServiceOptions options_with(const fs::path& data = {}) {
    ServiceOptions options{Json{{"tables", Json::array()}}};
    options.data_folder = data;
    return options;
}

Json get_json(ServiceProcess& service, const std::string& path) {
    auto answer = service.client()->Get(path.c_str());
    if (!answer) return nullptr;
    Json body = Json::parse(answer->body, nullptr, false);
    body["http_status"] = answer->status;
    return body;
}

// Cid's hands in cash games as the service counts them (0 while he is unknown).
std::int64_t cid_hands(ServiceProcess& service) {
    const Json profile = get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/profiles/cash_game");
    return profile.value("http_status", 0) == 200 ? profile.at("hands").get<std::int64_t>() : 0;
}

// Waits until the count is reached and has stayed there while the import had time to go past it.
bool settles_at(ServiceProcess& service, std::int64_t hands) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cid_hands(service) == hands) {
            std::this_thread::sleep_for(300ms);
            return cid_hands(service) == hands;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void watch(ServiceProcess& service, const fs::path& folder) {
    ASSERT_EQ(put_json(*service.client(), "/sources/pokerstars", {{"path", folder.string()}})->status, 200);
}

TEST(HistoryImport, ReadsEveryFileThenWhatIsAppendedAndWaitsForAHandStillBeingWritten) {
    TempFolder histories;
    fs::create_directories(histories.path() / "Alpha");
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
    append(histories.path() / "HH1.txt", next.substr(0, next.size() / 2));
    EXPECT_TRUE(settles_at(service, 3));
    append(histories.path() / "HH1.txt", next.substr(next.size() / 2));
    EXPECT_TRUE(settles_at(service, 4));
    // A hand written while watched: its table is in play, with its last hand and the hero's cards.
    const Json tables = get_json(service, "/table-management").at("tables");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].at("room"), "pokerstars");
    EXPECT_EQ(tables[0].at("table_identifier"), "Alpha II");
    EXPECT_EQ(tables[0].at("hand").at("storage_hand_id"), "pokerstars:Alpha II:4");
    EXPECT_EQ(tables[0].at("hand").at("hero_cards"), (Json{"Ah", "Kd"}));
    EXPECT_TRUE(tables[0].at("hand").at("hand_date").get<std::string>().ends_with("Z"));  // ISO 8601 UTC
    EXPECT_EQ(tables[0].at("hand").at("favorite").at("is_favorite"), false);
    // A new file in a new subfolder.
    fs::create_directories(histories.path() / "Beta" / "Gamma");
    append(histories.path() / "Beta" / "Gamma" / "HH3.txt", stolen_hand(5));
    EXPECT_TRUE(settles_at(service, 5));

    const Json profile = get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/profiles/cash_game");
    const Json& metrics = profile.at("profile").at("consultation").at("metrics");
    EXPECT_EQ(metrics.at("pfr"), (Json{{"raw", 1.0}, {"is_defined", true}, {"numerator", 5}, {"denominator", 5}}));
    EXPECT_EQ(metrics.at("steal_preflop").at("numerator"), 5);
    EXPECT_EQ(metrics.at("bb_100").at("numerator"), 7.5);
    EXPECT_EQ(metrics.at("bb_100").at("raw"), 150.0);
    EXPECT_EQ(metrics.at("wtsd").at("is_defined"), false);
    EXPECT_EQ(profile.at("profile").at("stats").at("vpip_raw"), 1.0);
    EXPECT_EQ(profile.at("profile").at("preflop_category"), nullptr);  // five hands are not enough

    const Json hands = get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/hands");
    ASSERT_EQ(hands.at("hands").size(), 5u);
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
    EXPECT_EQ(get_json(service, "/players/" + encode_component("pokerstars:Nobody") + "/hands").at("http_status"), 404);
    EXPECT_EQ(get_json(service, "/players/" + encode_component("pokerstars:Cid") + "/profiles/ring").at("http_status"),
              400);
}

TEST(HistoryImport, PlayersOfTheHistoriesAreServedAtTheirTableWithTheirRealProfile) {
    TempFolder histories;
    append(histories.path() / "HH1.txt", stolen_hand(1) + stolen_hand(2) + stolen_hand(3));
    const Json window = {{"handle", 5151}, {"title", "Alpha II"}, {"left", 0},
                         {"top", 0},       {"width", 800},        {"height", 600}};
    ServiceOptions options{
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
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    const std::int64_t revision = get_json(service, "/window-matches").at("revision");
    watch(service, histories.path());
    ASSERT_TRUE(settles_at(service, 3));
    const Json matches = get_json(service, "/window-matches");
    EXPECT_GT(matches.at("revision").get<std::int64_t>(), revision);
    const Json& players = matches.at("matches")[0].at("table").at("players");
    EXPECT_EQ(players[0].at("player_id"), "pokerstars:Cid");
    EXPECT_EQ(players[0].at("hands"), 3);
    EXPECT_EQ(players[0].at("seat"), 3);
    EXPECT_EQ(players[0].at("profile").at("consultation").at("metrics").at("pfr").at("numerator"), 3);
    EXPECT_EQ(players[0].at("profile").at("stats").at("pfr_is_defined"), true);
    EXPECT_EQ(players[0].at("profile").at("top_key_actions"), Json::array());
    EXPECT_EQ(players[1].at("player_id"), "s2");  // not in the histories: as the scenario gives him
    EXPECT_EQ(players[1].at("profile"), nullptr);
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
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << stolen_hand(2) << stolen_hand(3);
    }
    EXPECT_TRUE(settles_at(service, 3));
    // Truncated, then written again.
    fs::resize_file(file, 0);
    append(file, stolen_hand(4));
    EXPECT_TRUE(settles_at(service, 4));
    // Renamed, then appended to under its new name.
    fs::rename(file, histories.path() / "HH1-renamed.txt");
    append(histories.path() / "HH1-renamed.txt", stolen_hand(5));
    EXPECT_TRUE(settles_at(service, 5));
    // Removed: what was imported stays.
    fs::remove(histories.path() / "HH1-renamed.txt");
    EXPECT_TRUE(settles_at(service, 5));
}

TEST(HistoryImport, AFolderThatGoesAwayIsAnErrorAndIsWatchedAgainWhenItComesBack) {
    TempFolder parent;
    const fs::path folder = parent.path() / "histories";
    fs::create_directories(folder);
    append(folder / "HH1.txt", stolen_hand(1));
    ServiceProcess service(options_with());
    ASSERT_TRUE(service.ready());
    watch(service, folder);
    ASSERT_TRUE(settles_at(service, 1));

    fs::remove_all(folder);
    const Json sources = get_json(service, "/sources");
    EXPECT_EQ(sources.at("rooms").at("pokerstars").at("status"), "error");
    EXPECT_EQ(sources.at("rooms").at("pokerstars").at("detail"), "Ce dossier est introuvable.");
    EXPECT_TRUE(settles_at(service, 1));  // nothing imported is lost

    fs::create_directories(folder);
    append(folder / "HH2.txt", stolen_hand(2));
    EXPECT_TRUE(settles_at(service, 2));
    EXPECT_EQ(get_json(service, "/sources").at("rooms").at("pokerstars").at("status"), "ready");
}

// Hands written in chunks of random sizes, the service restarted or killed between chunks: each hand is counted
// exactly once whatever the cuts.
TEST(HistoryImport, ChunksRestartsAndKillsNeverLoseOrRepeatAHand) {
    TempFolder histories;
    TempFolder data;
    std::string text;
    const int total = 60;
    for (int i = 1; i <= total; ++i) text += stolen_hand(i);
    std::mt19937 random(7);
    std::size_t written = 0;
    for (int round = 0; written < text.size(); ++round) {
        ServiceProcess service(options_with(data.path()));
        ASSERT_TRUE(service.ready());
        if (round == 0) watch(service, histories.path());
        for (int chunk = 0; chunk < 3 && written < text.size(); ++chunk) {
            const std::size_t size = std::min<std::size_t>(std::uniform_int_distribution<std::size_t>(1, 4000)(random),
                                                           text.size() - written);
            append(histories.path() / "HH.txt", text.substr(written, size));
            written += size;
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        }
        if (round % 2 == 0) {
            service.kill_hard();
        } else {
            service.close_stdin();
            ASSERT_TRUE(service.wait_exit(10s));
        }
    }
    ServiceProcess service(options_with(data.path()));
    ASSERT_TRUE(service.ready());
    EXPECT_TRUE(settles_at(service, total));
}

// A large folder and kill -9 in the middle of its first import, again and again.
TEST(HistoryImport, KilledDuringAFirstImportItEndsWithEveryHandOnce) {
    TempFolder histories;
    TempFolder data;
    // Many files, and one larger than what the service reads at a time.
    int hands = 0;
    for (int f = 0; f < 20; ++f) {
        std::string text;
        for (int i = 0; i < (f == 0 ? 3000 : 150); ++i) text += stolen_hand(++hands);
        append(histories.path() / ("HH" + std::to_string(f) + ".txt"), text);
    }
    ASSERT_GT(fs::file_size(histories.path() / "HH0.txt"), 1u << 20);
    for (int round = 0; round < 4; ++round) {
        ServiceProcess service(options_with(data.path()));
        ASSERT_TRUE(service.ready());
        if (round == 0) watch(service, histories.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 150 * round));
        service.kill_hard();
    }
    ServiceProcess service(options_with(data.path()));
    ASSERT_TRUE(service.ready());
    EXPECT_TRUE(settles_at(service, hands));
    EXPECT_FALSE(get_json(service, "/table-management").at("history_import_in_progress").get<bool>());
}

TEST(HistoryImport, EveryRealHistoryFileIsImportedWithoutHarm) {
    const fs::path corpus = VELARIN_HANDS_FOLDER;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no real histories at " << corpus << ": skipped";
    ServiceProcess service(options_with());
    ASSERT_TRUE(service.ready());
    for (const char* room : {"pokerstars", "winamax"}) {
        ASSERT_EQ(
            put_json(*service.client(), std::string("/sources/") + room, {{"path", (corpus / room).string()}})->status,
            200);
    }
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
    EXPECT_NE(service.standard_error().find("hand skipped: " + (corpus / "pokerstars").string()), std::string::npos);
}

}  // namespace
}  // namespace velarin::testing
