// Injected faults, as the pages' tests use them.
#include <gtest/gtest.h>

#include "service_process.hpp"

namespace velarin::testing {
namespace {

using namespace std::chrono_literals;

// Googletest builds a new fixture for each test, so each one starts its own service and no fault
// or write reaches the next test. The client is declared after the service and is therefore
// destroyed first.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test uses a client that was
        // never made.
        ASSERT_TRUE(service_.ready());
        client_ = service_.client();
    }
    void inject(const Json& fault) {
        auto answer = client_->Post("/control/faults", fault.dump(), "application/json");
        ASSERT_EQ(answer->status, 200) << answer->body;
    }
    ServiceProcess service_{ServiceOptions{test_scenario()}};
    std::unique_ptr<httplib::Client> client_;
};

// Each fault has "times" 1 and is spent by the request that follows, so the next block starts from
// a service that answers normally.
TEST_F(Faults, ReplaceTheAnswerWithoutRunningTheRoute) {
    inject({{"method", "GET"}, {"path", "/health"}, {"status", 503}, {"times", 1}});
    EXPECT_EQ(client_->Get("/health")->status, 503);
    EXPECT_EQ(client_->Get("/health")->status, 200);  // used up

    // A chosen body without a status goes out with 200.
    inject({{"path", "/window-matches"}, {"body", {{"revision", "12"}, {"matches", Json::array()}}}, {"times", 1}});
    auto chosen = client_->Get("/window-matches");
    EXPECT_EQ(chosen->status, 200);
    EXPECT_EQ(Json::parse(chosen->body)["revision"], "12");

    // The status still says 200, so only parsing shows the damage. The false argument makes parse
    // return a discarded value instead of throwing.
    inject({{"path", "/window-matches"}, {"malformed", true}, {"times", 1}});
    auto malformed = client_->Get("/window-matches");
    EXPECT_EQ(malformed->status, 200);
    EXPECT_TRUE(Json::parse(malformed->body, nullptr, false).is_discarded());

    // The star covers the rest of the path, here "p1/note" with its slash. The note still being at
    // revision 0 shows that the route did not run.
    inject({{"method", "PUT"}, {"path", "/players/*"}, {"status", 500}, {"times", 1}});
    EXPECT_EQ(put_json(*client_, "/players/p1/note", {{"text", "x"}, {"expected_revision", 0}})->status, 500);
    EXPECT_EQ(Json::parse(client_->Get("/players/p1/note")->body)["revision"], 0);  // not written
}

TEST_F(Faults, CutOrDropTheConnection) {
    inject({{"path", "/table-management"}, {"truncate", true}, {"times", 1}});
    auto truncated = client_->Get("/table-management");
    // A cut answer may reach the client as a failed request or as a body that ends too early, and
    // both are accepted. The order matters: the body may be read only when there is an answer.
    EXPECT_TRUE(!truncated || Json::parse(truncated->body, nullptr, false).is_discarded());

    inject({{"path", "/table-management"}, {"drop", true}, {"times", 1}});
    auto dropped = client_->Get("/table-management");
    EXPECT_FALSE(dropped);
    EXPECT_EQ(client_->Get("/table-management")->status, 200);
}

// With "after" the route runs first and the connection is dropped next, so the client cannot tell
// whether its write was made.
TEST_F(Faults, AfterTheRouteTheWriteIsDoneButItsAnswerLost) {
    // The same body is sent twice. By then the favorite is at revision 1, so expected_revision 0
    // is out of date, and it is the repeated request_id that lets the second call succeed.
    const Json write = {{"is_favorite", true},
                        {"expected_revision", 0},
                        {"expected_generation", 1},
                        {"expected_canonical_hand_id", "c-100"},
                        {"request_id", "lost-1"}};
    inject({{"method", "PUT"}, {"path", "/hands/*"}, {"drop", true}, {"after", true}, {"times", 1}});
    EXPECT_FALSE(put_json(*client_, "/hands/wm%3AT1%3A100/favorite", write));
    // The repeat learns that its change was made.
    auto repeat = put_json(*client_, "/hands/wm%3AT1%3A100/favorite", write);
    ASSERT_EQ(repeat->status, 200);
    EXPECT_EQ(Json::parse(repeat->body)["replayed"], true);
    // Still 1 after two requests: the change was made once.
    EXPECT_EQ(Json::parse(repeat->body)["operation_revision"], 1);
}

TEST_F(Faults, DelayTheAnswer) {
    inject({{"path", "/health"}, {"delay_ms", 600}, {"times", 1}});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client_->Get("/health")->status, 200);
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
}

TEST_F(Faults, AreListedClearedAndValidated) {
    inject({{"path", "/health"}, {"status", 500}});
    EXPECT_EQ(Json::parse(client_->Get("/control/faults")->body)["faults"].size(), 1u);
    EXPECT_EQ(client_->Get("/health")->status, 500);
    EXPECT_EQ(client_->Get("/health")->status, 500);                // no count: stays
    EXPECT_EQ(client_->Get("/control/observations")->status, 200);  // control routes are never faulted
    EXPECT_EQ(client_->Delete("/control/faults")->status, 200);
    EXPECT_EQ(client_->Get("/health")->status, 200);
    // In order: no path, a path without its leading slash, a status out of range, a status too
    // large for 32 bits, a drop that is no boolean, and a count of zero. 4294967496 is 2^32 + 200,
    // which would pass for 200 if it were narrowed before the check.
    for (const Json& bad : {Json{{"status", 500}}, Json{{"path", "health"}}, Json{{"path", "/health"}, {"status", 42}},
                            Json{{"path", "/health"}, {"status", 4294967496}},
                            Json{{"path", "/health"}, {"drop", "yes"}}, Json{{"path", "/health"}, {"times", 0}}}) {
        EXPECT_EQ(client_->Post("/control/faults", bad.dump(), "application/json")->status, 422) << bad.dump();
    }
}

TEST_F(Faults, ScenarioCanBeReplacedWhileRunning) {
    Json scenario = test_scenario();
    scenario["tables"][0]["window"]["left"] = 300;
    // One table is removed and the other moved to 300, so both the count and the position below
    // show that the new scenario is in use.
    scenario["tables"].erase(1);
    ASSERT_EQ(put_json(*client_, "/control/scenario", scenario)->status, 200);
    const Json matches = Json::parse(client_->Get("/window-matches")->body)["matches"];
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0]["window"]["left"], 300);
    Json invalid = scenario;
    invalid["tables"][0]["players"][0].erase("name");
    auto refused = put_json(*client_, "/control/scenario", invalid);
    EXPECT_EQ(refused->status, 422);
    // The refusal must say where the scenario is wrong, here the first player, whose name was
    // removed.
    EXPECT_NE(Json::parse(refused->body)["detail"].get<std::string>().find("players[0]"), std::string::npos);
}

TEST_F(Faults, ScenarioCountsThatHandsRaiseMustBeSafeIntegers) {
    Json scenario = test_scenario();
    // A complete favorite is put in first, so that the revision case below differs from an
    // accepted scenario by its number alone.
    scenario["tables"][0]["hands"][0]["favorite"] = {{"is_favorite", false}, {"revision", 0}};
    // The largest integer a double holds safely is 2^53 - 1 = 9007199254740991, and the fourth
    // case is one above it. INT64_MAX could not be raised by one without overflow, UINT64_MAX does
    // not fit a signed 64-bit integer, and -1 is no count.
    const std::pair<const char*, Json> cases[] = {
        {"/tables/0/players/0/hands", INT64_MAX},
        {"/tables/0/players/0/profile/key_actions/0/occurrences", INT64_MAX},
        {"/tables/0/hands/0/favorite/revision", INT64_MAX},
        {"/tables/0/players/0/hands", 9007199254740992},
        {"/tables/0/players/0/hands", UINT64_MAX},
        {"/tables/0/players/0/hands", -1},
    };
    for (const auto& [pointer, value] : cases) {
        SCOPED_TRACE(std::string(pointer) + " = " + value.dump());
        Json invalid = scenario;
        invalid[Json::json_pointer(pointer)] = value;
        auto refused = put_json(*client_, "/control/scenario", invalid);
        EXPECT_EQ(refused->status, 422);
        // Takes what follows the last slash, for example "occurrences", which the refusal must
        // mention.
        const std::string field = std::string(pointer).substr(std::string(pointer).rfind('/') + 1);
        EXPECT_NE(Json::parse(refused->body)["detail"].get<std::string>().find(field), std::string::npos)
            << refused->body;
    }
    // The scenario in place keeps being played and served.
    EXPECT_EQ(client_->Post("/control/hands", R"({"table_identifier":"Table 1"})", "application/json")->status, 200);
    // Playing a hand and changing a favorite raise the very counts the refused scenarios tried to
    // set.
    EXPECT_EQ(put_json(*client_, "/control/favorites/c-100", {{"is_favorite", true}})->status, 200);
    EXPECT_EQ(client_->Get("/window-matches")->status, 200);
}

}  // namespace
}  // namespace velarin::testing
