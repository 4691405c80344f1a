// The read routes, bad input and CORS, against the running binary.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "service_process.hpp"

namespace velarin::testing {
namespace {

// Drives one running service over HTTP and checks its status codes, JSON bodies and headers. The
// process is started once for the suite; before each test SetUp resets it through /control/reset
// and opens a new client, so revisions start from 0 again and tests don't depend on their order.
// Most requests go through that client, while host names are tested on a raw connection. Refusals
// are checked twice: by the answer, then often by reading the state back to see that nothing
// changed. The last test starts its own process, because it needs the control routes switched off.
class HttpApi : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite. The origins are given as one
    // comma-separated value with a space after the comma; the CORS test relies on the first, port
    // 5173.
    static void SetUpTestSuite() {
        ServiceOptions options{test_scenario()};
        options.environment = {{"VELARIN_SERVICE_ORIGINS", "http://127.0.0.1:5173, http://localhost:4000"}};
        service_ = new ServiceProcess(options);
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    // The asserts here are fatal: when one fails, gtest skips the test body, so no test runs on a
    // service that isn't ready or wasn't reset.
    void SetUp() override {
        ASSERT_TRUE(service_->ready());
        client_ = service_->client();
        ASSERT_EQ(client_->Post("/control/reset", "{}", "application/json")->status, 200);
    }
    // The checks are EXPECT because ASSERT can't be used in a function that returns a value. A
    // body that isn't JSON makes parse throw, which gtest reports as a failure of the calling
    // test.
    Json get_json(const std::string& path) {
        auto answer = client_->Get(path.c_str());
        EXPECT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << path;
        return Json::parse(answer->body);
    }

    // Static because SetUpTestSuite and TearDownTestSuite are static and run outside any test
    // object; the client below belongs to one test only.
    static ServiceProcess* service_;
    std::unique_ptr<httplib::Client> client_;
};
ServiceProcess* HttpApi::service_ = nullptr;

TEST_F(HttpApi, HealthNamesTheServiceAndScope) {
    const Json health = get_json("/health");
    EXPECT_EQ(health["service"], "hud_service");
    EXPECT_EQ(health["scope"], "historical-only");
}

// The cases are saved one over the other on the same room with no reset between them, so each also
// shows that the new record fully replaces the previous one.
TEST_F(HttpApi, SourcesReportEachRoomsFolder) {
    TempFolder folder;
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete before the service counts it as "1 fichier".
    std::ofstream(folder.path() / "history.txt") << "hand";
    const std::string file = (folder.path() / "history.txt").string();
    struct Case {
        // Json rather than a string, so that the last case can send null, which clears the choice.
        Json path;
        const char* status;
        const char* detail;
    };
    const Case cases[] = {
        {folder.path().string(), "ready", "Dossier lisible : 1 fichier."},
        {(folder.path() / "gone").string(), "error", "Ce dossier est introuvable."},
        {file, "error", "Ce chemin ne désigne pas un dossier."},
        {"relative/path", "error", "Indiquez le chemin complet du dossier."},
        {nullptr, "missing", "Aucun dossier choisi pour cette room."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.dump());
        // A path that can't be used is still saved and answered with 200. The trouble is told in
        // the record's status and detail, not in the HTTP status.
        auto saved = put_json(*client_, "/sources/pokerstars", {{"path", c.path}});
        ASSERT_EQ(saved->status, 200);
        const Json record = Json::parse(saved->body);
        EXPECT_EQ(record["path"], c.path);
        EXPECT_EQ(record["status"], c.status);
        EXPECT_EQ(record["detail"], c.detail);
        EXPECT_TRUE(record["candidates"].is_array());
        // The record returned by the PUT must be the very one the list then gives, candidates
        // included.
        EXPECT_EQ(get_json("/sources")["rooms"]["pokerstars"], record);
    }
    EXPECT_EQ(get_json("/sources")["rooms"]["winamax"]["path"], nullptr);
}

// Builds under the service's home the Wine folders where the two clients write, then expects them
// among the candidates. The arrays are compared in order, so "/nowhere/winamax", which this test
// doesn't create, must come first.
TEST_F(HttpApi, SourcesOfferTheFoldersWhereTheClientsWrite) {
    const auto users = service_->home() / ".wine/drive_c/users/joueur/AppData";
    const auto winamax = users / "Roaming/winamax/documents/accounts/Lulu/history";
    const auto pokerstars = users / "Local/PokerStars.FR/HandHistory/Lulu";
    std::filesystem::create_directories(winamax);
    std::filesystem::create_directories(pokerstars);
    const Json rooms = get_json("/sources")["rooms"];
    EXPECT_EQ(rooms["winamax"]["candidates"], Json::array({"/nowhere/winamax", winamax.string()}));
    EXPECT_EQ(rooms["pokerstars"]["candidates"], Json::array({pokerstars.string()}));
    // The service and its home are shared by the suite, so the folders made here are removed by
    // hand or later tests would see them as candidates.
    std::filesystem::remove_all(service_->home() / ".wine");
}

// An unknown room is a 404, a body of the wrong shape a 400. An object without "path" is refused,
// although an explicit null is accepted by the test above: missing and null are not the same.
TEST_F(HttpApi, SourcesRefuseUnknownRoomsAndBadBodies) {
    EXPECT_EQ(put_json(*client_, "/sources/partypoker", {{"path", "/tmp"}})->status, 404);
    for (const Json& body : {Json{{"path", 12}}, Json::object(), Json::array({"/tmp"}), Json{{"path", true}}}) {
        EXPECT_EQ(put_json(*client_, "/sources/winamax", body)->status, 400) << body.dump();
    }
    EXPECT_EQ(get_json("/sources")["rooms"]["winamax"]["path"], nullptr);
}

TEST_F(HttpApi, WindowMatchesCarryTheFixedWindowsAndFullPlayerRecords) {
    const Json answer = get_json("/window-matches");
    ASSERT_EQ(answer["matches"].size(), 2u);  // the table bound to a real window has none without a display
    const Json& first = answer["matches"][0];
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The whole object is compared, so a key too many fails as well as a wrong value.
    EXPECT_EQ(first["window"], (Json{{"handle", 4242},
                                     {"title", "Table 1"},
                                     {"executable", "client.exe"},
                                     {"left", 10},
                                     {"top", 20},
                                     {"width", 800},
                                     {"height", 600}}));
    const Json& table = first["table"];
    EXPECT_EQ(table["room"], "winamax");
    EXPECT_EQ(table["format_scope"], "cash_game");
    EXPECT_TRUE(table["counter_revision"].is_number_integer());
    const Json& bob = table["players"][0];
    EXPECT_EQ(bob["manual_note"], (Json{{"text", ""}, {"revision", 0}, {"updated_at", nullptr}}));
    const Json& profile = bob["profile"];
    // Raw rates are fractions, not percentages: 37 of 120 is about 0.308.
    EXPECT_EQ(profile["stats"]["vpip_raw"], 37.0 / 120);
    EXPECT_EQ(profile["stats"]["vpip_is_defined"], true);
    EXPECT_EQ(profile["stats"]["af_is_defined"], false);
    // Big blinds per 100 hands: -152.5 / 1200 * 100 is about -12.71. The denominator is this
    // metric's own, 1200, and not the 120 of hands_played below.
    EXPECT_EQ(profile["consultation"]["metrics"]["bb_100"],
              (Json{{"raw", -152.5 / 1200 * 100}, {"is_defined", true}, {"numerator", -152.5}, {"denominator", 1200}}));
    // A zero denominator goes with the af_is_defined false checked above: no ratio can be given.
    EXPECT_EQ(profile["consultation"]["metrics"]["af"]["denominator"], 0);
    EXPECT_EQ(profile["consultation"]["hands_played"], 120);
    EXPECT_EQ(profile["consultation"]["is_reliable"], true);
    EXPECT_EQ(profile["top_key_actions"][0]["occurrences"], 3);
    // This id is a number where others, such as "p1", are strings; it must come back with its JSON
    // type unchanged.
    EXPECT_EQ(table["players"][1]["player_id"], 77);
    EXPECT_EQ(table["players"][1]["profile"], nullptr);
}

// Reads the revision twice with no change between, then after a note, then after a hand. The first
// pair must be equal; each later one must be greater, by an amount the test leaves open.
TEST_F(HttpApi, MatchesRevisionRisesWithEveryChangeAndNeverFalls) {
    const std::int64_t before = get_json("/window-matches")["revision"];
    EXPECT_EQ(get_json("/window-matches")["revision"], before);  // nothing changed
    // expected_revision is 0 because the reset left the note unwritten; the write is accepted only
    // if it matches the stored revision.
    ASSERT_EQ(put_json(*client_, "/players/p1/note", {{"text", "n"}, {"expected_revision", 0}})->status, 200);
    const Json after_note = get_json("/window-matches");
    EXPECT_GT(after_note["revision"].get<std::int64_t>(), before);
    EXPECT_EQ(after_note["matches"][0]["table"]["players"][0]["manual_note"]["text"], "n");

    ASSERT_EQ(client_->Post("/control/hands", R"({"room":"winamax","table_identifier":"Table 1"})", "application/json")
                  ->status,
              200);
    const Json after_hand = get_json("/window-matches");
    EXPECT_GT(after_hand["revision"], after_note["revision"]);
    const Json& table = after_hand["matches"][0]["table"];
    // Unlike the revision of the whole answer, the table's own counter must go up by exactly one
    // for one hand. The player's count goes with it, from 120 to 121, in the table row and in the
    // profile.
    EXPECT_EQ(table["counter_revision"].get<int>(),
              after_note["matches"][0]["table"]["counter_revision"].get<int>() + 1);
    EXPECT_EQ(table["players"][0]["hands"], 121);
    EXPECT_EQ(table["players"][0]["profile"]["consultation"]["hands_played"], 121);
}

TEST_F(HttpApi, TableManagementListsEachTablesLastHand) {
    const Json answer = get_json("/table-management");
    EXPECT_EQ(answer["history_import_in_progress"], false);
    ASSERT_EQ(answer["tables"].size(), 3u);
    const Json& first = answer["tables"][0];
    EXPECT_EQ(first["hand"]["storage_hand_id"], "wm:T1:100");
    EXPECT_EQ(first["hand"]["hero_cards"], Json::array({"Ah", "Kd"}));
    EXPECT_EQ(first["hand"]["favorite_status"], "known");
    EXPECT_EQ(first["hand"]["favorite"], (Json{{"storage_hand_id", "wm:T1:100"},
                                               {"canonical_hand_id", "c-100"},
                                               {"is_favorite", false},
                                               {"generation", 1},
                                               {"revision", 0},
                                               {"updated_at", nullptr}}));
    // The last hands of the first two tables share one canonical id, c-100. The third table has no
    // hand yet and gives null.
    EXPECT_EQ(answer["tables"][1]["hand"]["favorite"]["canonical_hand_id"], "c-100");
    EXPECT_EQ(answer["tables"][2]["hand"], nullptr);

    // Ends a hand on the first table. The answer carries the storage id of the new hand, which the
    // list must then show as the last one, number 101 after 100.
    const Json ended =
        Json::parse(client_->Post("/control/hands", R"({"table_identifier":"Table 1"})", "application/json")->body);
    const Json hand = get_json("/table-management")["tables"][0]["hand"];
    EXPECT_EQ(hand["storage_hand_id"], ended["hand"]);
    EXPECT_EQ(hand["hand_id"], "101");
    EXPECT_EQ(hand["hero_cards"].size(), 2u);
    // The cards dealt aren't fixed by the request, so the test only asks for two different ones.
    EXPECT_NE(hand["hero_cards"][0], hand["hero_cards"][1]);
    EXPECT_EQ(hand["favorite"]["revision"], 0);
}

TEST_F(HttpApi, BadRequestsGetAClearJsonError) {
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        const char* type;
        int status;
    };
    // Each row has one thing wrong. The large body is 64 * 1024 + 1 = 65,537 spaces, which isn't
    // JSON either, so 413 shows that size is judged before content. The text/plain body would be a
    // valid note, and "/control/../health" must not be folded into "/health".
    const Case cases[] = {
        {"GET", "/nowhere", "", "", 404},
        {"GET", "/players/p1/note/extra", "", "", 404},
        {"DELETE", "/health", "", "", 405},
        {"PUT", "/players/p1/note", "{\"text\": ", "application/json", 400},
        {"PUT", "/players/p1/note", "{\"text\":\"a\",\"expected_revision\":0}", "text/plain", 415},
        {"PUT", "/players/p1/note", std::string(64 * 1024 + 1, ' '), "application/json", 413},
        {"GET", "/players/%zz/note", "", "", 400},
        {"GET", "/control/../health", "", "", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.body = c.body;
        if (*c.type) request.set_header("Content-Type", c.type);
        auto answer = client_->send(request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // With the last argument false, parse gives a discarded value instead of throwing; the
        // is_object check then fails and prints the body received.
        const Json body = Json::parse(answer->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << answer->body;
        EXPECT_TRUE(body["error"].is_string());
        EXPECT_TRUE(body["detail"].is_string());
    }
    // Nothing was half-written by the refused note bodies.
    EXPECT_EQ(get_json("/players/p1/note")["revision"], 0);
}

TEST_F(HttpApi, CorsGrantsTheAppOriginsOnly) {
    // Only the third origin comes from the list given in SetUpTestSuite; the first two are granted
    // without being listed there.
    for (const char* origin : {"velarin://localhost", "http://velarin.localhost", "http://127.0.0.1:5173"}) {
        SCOPED_TRACE(origin);
        auto answer = client_->Get("/health", {{"Origin", origin}});
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), origin);
        // The preflight a browser sends before a cross-origin PUT with a JSON body, built by hand.
        httplib::Request preflight;
        preflight.method = "OPTIONS";
        preflight.path = "/players/p1/note";
        preflight.headers = {{"Origin", origin},
                             {"Access-Control-Request-Method", "PUT"},
                             {"Access-Control-Request-Headers", "content-type"}};
        auto allowed = client_->send(preflight);
        EXPECT_EQ(allowed->status, 204);
        EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), origin);
        EXPECT_NE(allowed->get_header_value("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
        EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
    }
    // Near misses: another address, the literal "null", a granted origin with a suffix, and 5174
    // instead of 5173. A comparison by prefix or without the port would let some of them through.
    for (const char* origin : {"http://127.0.0.2:5173", "null", "velarin://localhost.other", "http://127.0.0.1:5174"}) {
        SCOPED_TRACE(origin);
        auto answer = client_->Get("/health", {{"Origin", origin}});
        EXPECT_EQ(answer->status, 403);
        EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"));
        // Its writes are not carried out either.
        auto write = client_->Put("/players/p1/note", {{"Origin", origin}}, R"({"text":"x","expected_revision":0})",
                                  "application/json");
        EXPECT_EQ(write->status, 403);
        EXPECT_FALSE(write->has_header("Access-Control-Allow-Origin"));
    }
    EXPECT_EQ(get_json("/players/p1/note")["revision"], 0);
}

// Writes the request by hand, because a client library fills in Host itself and couldn't send it
// missing or twice. A port and capitals are accepted; an empty port, a longer name or a repeated
// header is refused, even when both Origin lines are the same.
TEST_F(HttpApi, AnswersOnlyLoopbackHostNamesAndOneOrigin) {
    struct Case {
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"Host: 127.0.0.1\r\n", 200},
        {"Host: localhost:8100\r\n", 200},
        {"Host: [::1]:8100\r\n", 200},
        {"Host: LOCALHOST\r\n", 200},
        {"", 403},  // no Host at all
        {"Host: rebound.localhost:8100\r\n", 403},
        {"Host: 127.0.0.1:8100@evil.example\r\n", 403},
        {"Host: 127.0.0.1:\r\n", 403},
        {"Host: 127.0.0.1.evil.example\r\n", 403},
        {"Host: 127.0.0.1\r\nHost: evil.example\r\n", 403},
        {"Host: 127.0.0.1\r\nOrigin: velarin://localhost\r\nOrigin: http://evil.example\r\n", 403},
        {"Host: 127.0.0.1\r\nOrigin: velarin://localhost\r\nOrigin: velarin://localhost\r\n", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        RawConnection connection(service_->port());
        // "Connection: close" makes the service end the connection after its answer, so the read
        // below finishes without waiting out its five seconds.
        ASSERT_TRUE(connection.send("GET /health HTTP/1.1\r\n" + c.headers + "Connection: close\r\n\r\n"));
        const std::string answer = connection.read_until_closed(std::chrono::seconds(5));
        EXPECT_EQ(status_of(answer), c.status) << answer;
        if (c.status == 403) {
            EXPECT_EQ(answer.find("Access-Control-Allow-Origin"), std::string::npos);
        }
    }
}

TEST_F(HttpApi, NumbersBeyondADoubleAreMalformedJsonOnEveryRoute) {
    // The routes that take a JSON body; %3A is an encoded colon, so the hand is wm:T1:100.
    const char* routes[][2] = {
        {"PUT", "/sources/winamax"},  {"PUT", "/hands/wm%3AT1%3A100/favorite"},
        {"PUT", "/players/p1/note"},  {"PUT", "/render-observations"},
        {"PUT", "/control/scenario"}, {"POST", "/control/faults"},
        {"POST", "/control/hands"},   {"PUT", "/control/favorites/c-100"},
    };
    for (const auto& [method, path] : routes) {
        // A double ends near 1.8e308. The number is tried in an object, negative in an array, and
        // alone; [-1e400] has the wrong shape for a note as well, yet the error must still be
        // malformed_json.
        for (const char* body : {R"({"expected_revision":1e400})", "[-1e400]", "1E+999"}) {
            SCOPED_TRACE(std::string(method) + " " + path + " " + body);
            httplib::Request request;
            request.method = method;
            request.path = path;
            request.body = body;
            request.set_header("Content-Type", "application/json");
            auto answer = client_->send(request);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 400);
            EXPECT_EQ(Json::parse(answer->body)["error"], "malformed_json");
        }
    }
    EXPECT_EQ(get_json("/players/p1/note")["revision"], 0);
    EXPECT_EQ(get_json("/hands/wm%3AT1%3A100/favorite")["revision"], 0);
    EXPECT_TRUE(get_json("/control/faults")["faults"].empty());
}

TEST_F(HttpApi, RefusalsQuoteOnlyAShortPrefixOfWhatWasSent) {
    Json scenario = test_scenario();
    // A room name of 5000 characters makes the scenario invalid, and the message has to quote it.
    scenario["sources"][std::string(5000, 'x')] = Json::object();
    auto refused = put_json(*client_, "/control/scenario", scenario);
    ASSERT_EQ(refused->status, 422);
    const std::string detail = Json::parse(refused->body)["detail"];
    EXPECT_LT(detail.size(), 200u) << detail;
    // The find alone would also accept a longer quote; the limit of 200 bytes above rules out most
    // of the 5000.
    EXPECT_NE(detail.find(std::string(40, 'x') + "…"), std::string::npos) << detail;
}

TEST(ControlRoutes, AreAbsentWithoutTheFlag) {
    ServiceOptions options{test_scenario()};
    options.control = false;
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    EXPECT_EQ(client->Post("/control/reset", "{}", "application/json")->status, 404);
    EXPECT_EQ(client->Get("/control/observations")->status, 404);
    // Shows that the two 404s come from the routes being absent and not from a service that
    // refuses everything.
    EXPECT_EQ(client->Get("/health")->status, 200);
}

}  // namespace
}  // namespace velarin::testing
