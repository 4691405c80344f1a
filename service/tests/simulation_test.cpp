// Hands played by the simulation keep every record as the pages validate it.
#include <cmath>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "service_process.hpp"

namespace velarin::testing {
namespace {

// 2^53 - 1, the end of the range in which a double holds each whole number exactly. Beyond it
// neighbouring integers share one double, so a count could not be told from the next.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// The type is tested first because get<double>() throws on a null or a string. So 3 and 3.0 pass,
// while 2.5, -1 and null do not.
bool is_count(const Json& value) {
    return value.is_number() && value.get<double>() >= 0 && value.get<double>() <= kMaxSafeInteger &&
           std::floor(value.get<double>()) == value.get<double>();
}

// The ASSERT lines leave this function alone, so after a malformed metric the caller still goes on
// to the next one. The trace puts player, metric id and the whole record into each failure
// message.
void expect_consistent_metric(const std::string& id, const Json& metric, const Json& stats, const std::string& who) {
    SCOPED_TRACE(who + " " + id + " " + metric.dump());
    // bb_100 is an amount won or lost: its numerator may be negative or fractional and needs only
    // to be a number.
    const bool money = id == "bb_100";
    ASSERT_TRUE(is_count(metric["denominator"]));
    ASSERT_TRUE(money ? metric["numerator"].is_number() : is_count(metric["numerator"]));
    const double numerator = metric["numerator"], denominator = metric["denominator"];
    EXPECT_EQ(stats[id + "_raw"], metric["raw"]);
    EXPECT_EQ(stats[id + "_is_defined"], metric["is_defined"]);
    // Nothing was counted, so the metric must say it is undefined. Returning here also keeps the
    // division below away from zero.
    if (denominator == 0) {
        EXPECT_EQ(metric["is_defined"], false);
        return;
    }
    // These metrics are shares of their occasions and cannot exceed 1. The af is a ratio of two
    // separate counts, so 3 over 2 is valid there.
    if (id != "af" && !money) {
        EXPECT_LE(numerator, denominator);
    }
    // A metric may have a denominator and still be undefined; its raw value is then not compared.
    // For bb_100, 50 over 200 hands gives 25.
    if (metric["is_defined"] == true) {
        const double expected = money ? numerator / denominator * 100 : numerator / denominator;
        // The tolerance is absolute up to a value of 1 and grows with the value above it, so large
        // results are not failed for rounding.
        EXPECT_LE(std::fabs(metric["raw"].get<double>() - expected), 1e-9 * std::max(1.0, std::fabs(expected)));
    }
}

TEST(Simulation, PlayedHandsKeepEveryRecordConsistent) {
    std::ifstream file(VELARIN_DEMO_SCENARIO);
    Json scenario = Json::parse(file);
    scenario["simulation"]["hand_interval_ms"] = 0;
    int handle = 5000;
    for (Json& table : scenario["tables"]) table["window"]["handle"] = ++handle;  // fixed windows: no display needed
    ServiceProcess service{ServiceOptions{scenario}};
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    const Json before = Json::parse(client->Get("/window-matches")->body);
    const std::size_t tables = scenario["tables"].size();
    // One hand is asked for per request. The checks below want exactly 20 more on each table, so
    // the requests must spread evenly over the tables.
    for (std::size_t hand = 0; hand < 20 * tables; ++hand) {
        ASSERT_EQ(client->Post("/control/hands", "{}", "application/json")->status, 200);
    }
    const Json after = Json::parse(client->Get("/window-matches")->body);
    EXPECT_GT(after["revision"], before["revision"]);
    ASSERT_EQ(after["matches"].size(), tables);
    std::set<std::string> storage_ids;
    for (std::size_t t = 0; t < tables; ++t) {
        const Json& table = after["matches"][t]["table"];
        EXPECT_EQ(table["counter_revision"].get<int>(),
                  before["matches"][t]["table"]["counter_revision"].get<int>() + 20);
        EXPECT_GE(table["bundle_revision"].get<int>(), table["counter_revision"].get<int>());
        for (std::size_t p = 0; p < table["players"].size(); ++p) {
            const Json& player = table["players"][p];
            EXPECT_EQ(player["hands"].get<int>(), before["matches"][t]["table"]["players"][p]["hands"].get<int>() + 20);
            if (player["profile"].is_null()) continue;
            const Json& profile = player["profile"];
            const Json& consultation = profile["consultation"];
            if (!consultation.is_null()) {
                EXPECT_EQ(consultation["hands_played"], player["hands"]);
                for (const auto& [id, metric] : consultation["metrics"].items()) {
                    expect_consistent_metric(id, metric, profile["stats"], player["name"]);
                }
            }
            // Starting from the largest value lets the first action pass whatever its count.
            std::int64_t previous = INT64_MAX;
            for (const Json& action : profile["top_key_actions"]) {
                EXPECT_LE(action["occurrences"].get<std::int64_t>(), previous);  // most frequent first
                previous = action["occurrences"];
            }
        }
    }
    const Json managed = Json::parse(client->Get("/table-management")->body)["tables"];
    for (const Json& table : managed) {
        const Json& hand = table["hand"];
        // insert() reports false for an id already in the set, so two tables sharing a stored hand
        // fail here.
        EXPECT_TRUE(storage_ids.insert(hand["storage_hand_id"].get<std::string>()).second);
        ASSERT_EQ(hand["hero_cards"].size(), 2u);
        EXPECT_NE(hand["hero_cards"][0], hand["hero_cards"][1]);
        for (const Json& card : hand["hero_cards"]) {
            const std::string text = card;
            ASSERT_EQ(text.size(), 2u);
            EXPECT_NE(std::string("23456789TJQKA").find(text[0]), std::string::npos);
            EXPECT_NE(std::string("cdhs").find(text[1]), std::string::npos);
        }
        EXPECT_EQ(hand["favorite_status"], "known");
        EXPECT_EQ(hand["favorite"]["storage_hand_id"], hand["storage_hand_id"]);
        EXPECT_EQ(hand["favorite"]["revision"], 0);
        EXPECT_TRUE(hand["hand_date"].is_string());
    }
}

}  // namespace
}  // namespace velarin::testing
