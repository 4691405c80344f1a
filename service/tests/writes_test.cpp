// Favourite and note writes: expectations, conflicts, replays, validation and races.
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "service_process.hpp"

namespace velarin::testing {
namespace {

// The %3A escapes decode to colons, so this path addresses storage id wm:T1:100 and the next one
// ps:T2:200. Both storage ids lead to the canonical hand c-100.
const std::string kHand = "/hands/wm%3AT1%3A100/favorite";
const std::string kSharedHand = "/hands/ps%3AT2%3A200/favorite";

// The defaults match the state each test starts from, generation 1 and canonical id c-100, so a
// caller spells out only the expectation it wants to vary.
Json favorite_write(bool is_favorite, std::int64_t revision, const std::string& request_id, std::int64_t generation = 1,
                    const std::string& canonical = "c-100") {
    return {{"is_favorite", is_favorite},
            {"expected_revision", revision},
            {"expected_generation", generation},
            {"expected_canonical_hand_id", canonical},
            {"request_id", request_id}};
}

class Writes : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs with client_ still
    // null.
    void SetUp() override {
        ASSERT_TRUE(service_.ready());
        client_ = service_.client();
    }
    // GoogleTest builds a new fixture for each test, so each has its own service and starts at
    // revision 0. client_ is declared after service_ and is therefore destroyed before it.
    ServiceProcess service_{ServiceOptions{test_scenario()}};
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(Writes, FavouriteWriteIsAcknowledgedAndSharedByItsCanonicalHand) {
    auto answer = put_json(*client_, kHand, favorite_write(true, 0, "r-1"));
    ASSERT_EQ(answer->status, 200);
    const Json ack = Json::parse(answer->body);
    EXPECT_EQ(ack["storage_hand_id"], "wm:T1:100");
    EXPECT_EQ(ack["canonical_hand_id"], "c-100");
    EXPECT_EQ(ack["is_favorite"], true);
    EXPECT_EQ(ack["generation"], 1);
    EXPECT_EQ(ack["revision"], 1);
    // For a fresh write the revision it produced and the current revision are the same number.
    // They part only in a replay, as ARepeatedRequestIdIsAnsweredAsAReplay shows.
    EXPECT_EQ(ack["operation_revision"], 1);
    EXPECT_EQ(ack["replayed"], false);
    EXPECT_EQ(ack["request_id"], "r-1");
    EXPECT_TRUE(ack["updated_at"].is_string());

    // The other table's line shows the same favourite through its own storage id.
    const Json shared = Json::parse(client_->Get(kSharedHand.c_str())->body);
    EXPECT_EQ(shared["storage_hand_id"], "ps:T2:200");
    EXPECT_EQ(shared["is_favorite"], true);
    EXPECT_EQ(shared["revision"], 1);
    const Json tables = Json::parse(client_->Get("/table-management")->body)["tables"];
    EXPECT_EQ(tables[1]["hand"]["favorite"]["revision"], 1);

    // Unmarking from the other line needs the revision it has seen.
    EXPECT_EQ(put_json(*client_, kSharedHand, favorite_write(false, 0, "r-2"))->status, 409);
    EXPECT_EQ(put_json(*client_, kSharedHand, favorite_write(false, 1, "r-3"))->status, 200);
}

TEST_F(Writes, StaleFavouriteExpectationsAreRefusedWithTheCurrentState) {
    ASSERT_EQ(put_json(*client_, kHand, favorite_write(true, 0, "r-1"))->status, 200);
    // The state is now revision 1, generation 1, c-100, and each body gets exactly one of these
    // wrong. All of them ask for false, so a write let through by mistake would also show in
    // is_favorite below.
    const Json stale[] = {
        favorite_write(false, 0, "s-1"),                // revision
        favorite_write(false, 1, "s-2", 2),             // generation
        favorite_write(false, 1, "s-3", 1, "c-other"),  // canonical id
    };
    for (const Json& body : stale) {
        auto answer = put_json(*client_, kHand, body);
        EXPECT_EQ(answer->status, 409) << body.dump();
        EXPECT_EQ(Json::parse(answer->body)["current"]["revision"], 1);
    }
    const Json current = Json::parse(client_->Get(kHand.c_str())->body);
    EXPECT_EQ(current["is_favorite"], true);
    EXPECT_EQ(current["revision"], 1);

    // A change made elsewhere with a new generation makes the old expectations stale too.
    ASSERT_EQ(put_json(*client_, "/control/favorites/c-100", {{"generation", 2}})->status, 200);
    EXPECT_EQ(put_json(*client_, kHand, favorite_write(false, 1, "s-4"))->status, 409);
    EXPECT_EQ(put_json(*client_, kHand, favorite_write(false, 2, "s-5", 2))->status, 200);
}

TEST_F(Writes, ARepeatedRequestIdIsAnsweredAsAReplay) {
    ASSERT_EQ(put_json(*client_, kHand, favorite_write(true, 0, "r-1"))->status, 200);
    ASSERT_EQ(put_json(*client_, kHand, favorite_write(false, 1, "r-2"))->status, 200);
    // The first write again, unchanged: its change has since been overtaken.
    auto replay = put_json(*client_, kHand, favorite_write(true, 0, "r-1"));
    ASSERT_EQ(replay->status, 200);
    const Json ack = Json::parse(replay->body);
    EXPECT_EQ(ack["replayed"], true);
    // operation_revision keeps the revision that r-1 itself produced, 1, while revision and
    // is_favorite report the state left by r-2: 2 and false.
    EXPECT_EQ(ack["operation_revision"], 1);
    EXPECT_EQ(ack["revision"], 2);
    EXPECT_EQ(ack["is_favorite"], false);
    // A replay changes nothing.
    EXPECT_EQ(Json::parse(client_->Get(kHand.c_str())->body)["revision"], 2);
    // The same id with other expectations, or for another favourite, is another request: refused.
    EXPECT_EQ(put_json(*client_, kHand, favorite_write(false, 2, "r-1"))->status, 422);
    // This body repeats r-1 in value and revision and changes only the hand. The ids are read back
    // from the first table after the control call, and the storage id is encoded because it
    // becomes a path segment.
    Json other = favorite_write(true, 0, "r-1");
    client_->Post("/control/hands", R"({"table_identifier":"Table 1"})", "application/json");
    const Json hand = Json::parse(client_->Get("/table-management")->body)["tables"][0]["hand"];
    other["expected_canonical_hand_id"] = hand["favorite"]["canonical_hand_id"];
    EXPECT_EQ(put_json(*client_, "/hands/" + encode_component(hand["storage_hand_id"]) + "/favorite", other)->status,
              422);
}

TEST_F(Writes, FavouriteRequestsAreValidated) {
    EXPECT_EQ(put_json(*client_, "/hands/nope/favorite", favorite_write(true, 0, "r-1"))->status, 404);
    EXPECT_EQ(client_->Get("/hands/nope/favorite")->status, 404);
    const Json valid = favorite_write(true, 0, "r-1");
    // Each pair replaces one field of a valid body with a wrong type or an out-of-range value.
    // 9007199254740992 is 2^53, which still fits a signed 64-bit integer, so its 400 shows that
    // the accepted range is narrower than that type.
    const std::pair<const char*, Json> breaches[] = {
        {"is_favorite", "true"},
        {"is_favorite", nullptr},
        {"expected_revision", -1},
        {"expected_revision", 1.5},
        {"expected_revision", "0"},
        {"expected_revision", 9007199254740992},
        {"expected_generation", nullptr},
        {"expected_canonical_hand_id", 100},
        {"request_id", ""},
        {"request_id", 5},
    };
    for (const auto& [key, value] : breaches) {
        // Starting from a new copy keeps the breach to a single field, so a 400 can be traced to
        // that field.
        Json body = valid;
        body[key] = value;
        EXPECT_EQ(put_json(*client_, kHand, body)->status, 400) << body.dump();
        // The second request drops the field altogether, since a missing field must be refused
        // just like a malformed one.
        body.erase(key);
        EXPECT_EQ(put_json(*client_, kHand, body)->status, 400) << body.dump();
    }
    // After 10 pairs with two requests each, 20 refusals have left the revision untouched.
    EXPECT_EQ(Json::parse(client_->Get(kHand.c_str())->body)["revision"], 0);
    // Refused writes enter the history too, and its last entry is the newest.
    const Json history = Json::parse(client_->Get("/control/history/favorites")->body)["history"];
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back()["outcome"], "refused");
}

// Writers that all expect the same revision: exactly one may win.
template <typename Write>
std::vector<int> race(int writers, Write write) {
    // The flag holds back writers that have already started until all of them exist. Without it
    // the first could finish before the last was launched, and nothing would overlap.
    std::atomic<bool> go{false};
    std::vector<std::future<int>> results;
    results.reserve(static_cast<std::size_t>(writers));
    for (int i = 0; i < writers; ++i) {
        // The async policy forces a thread per writer; a deferred task would run only inside
        // get(), one after another. The index is captured by value because the loop changes it,
        // while go and write may be references since every future is awaited before they go out of
        // scope.
        results.push_back(std::async(std::launch::async, [&, i] {
            while (!go) std::this_thread::yield();
            return write(i);
        }));
    }
    go = true;
    std::vector<int> statuses;
    statuses.reserve(results.size());
    // get() blocks until that writer is done and rethrows anything it threw, so the statuses come
    // back in writer order, not finishing order.
    for (auto& result : results) statuses.push_back(result.get());
    return statuses;
}

TEST_F(Writes, ConcurrentWritesOnOneFavouriteOrNoteHaveOneWinner) {
    // Each writer opens its own client, so the requests do not queue on a shared one. The request
    // ids differ as well, so a loser gets 409 for its revision and cannot be answered as a replay.
    const auto favorites = race(8, [&](int i) {
        auto client = service_.client();
        return put_json(*client, kHand, favorite_write(true, 0, "race-" + std::to_string(i)))->status;
    });
    EXPECT_EQ(std::count(favorites.begin(), favorites.end(), 200), 1);
    EXPECT_EQ(std::count(favorites.begin(), favorites.end(), 409), 7);
    // One winner takes the revision from 0 to 1; a higher number would mean that a refused writer
    // had stored something.
    EXPECT_EQ(Json::parse(client_->Get(kHand.c_str())->body)["revision"], 1);

    // Note writes carry no request id, so the expected revision alone decides the winner.
    const auto notes = race(8, [&](int i) {
        auto client = service_.client();
        return put_json(*client, "/players/p1/note",
                        {{"text", "writer " + std::to_string(i)}, {"expected_revision", 0}})
            ->status;
    });
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 200), 1);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 409), 7);
    EXPECT_EQ(Json::parse(client_->Get("/players/p1/note")->body)["revision"], 1);
}

TEST_F(Writes, NoteSavesRaiseTheRevisionAndRefuseStaleOnes) {
    auto first = put_json(*client_, "/players/p1/note", {{"text", "Relance large"}, {"expected_revision", 0}});
    ASSERT_EQ(first->status, 200);
    const Json saved = Json::parse(first->body);
    EXPECT_EQ(saved["text"], "Relance large");
    EXPECT_EQ(saved["revision"], 1);
    EXPECT_TRUE(saved["updated_at"].is_string());
    // Comparing whole objects requires a read to return the same fields as the save, including the
    // same updated_at. The conflict answer below is held to the same shape.
    EXPECT_EQ(Json::parse(client_->Get("/players/p1/note")->body), saved);

    auto stale = put_json(*client_, "/players/p1/note", {{"text", "autre"}, {"expected_revision", 0}});
    EXPECT_EQ(stale->status, 409);
    EXPECT_EQ(Json::parse(stale->body)["current"], saved);
    // An empty text is a valid note: clearing goes through the same revision check and raises the
    // revision to 2.
    EXPECT_EQ(put_json(*client_, "/players/p1/note", {{"text", ""}, {"expected_revision", 1}})->status, 200);
    EXPECT_EQ(Json::parse(client_->Get("/players/p1/note")->body)["revision"], 2);
}

TEST_F(Writes, NotesAreKeyedByTheDecodedPlayerIdOfAnyType) {
    // The second id holds a slash, a space and a non-ASCII letter. Left unencoded, the slash would
    // split the path into an extra segment.
    for (const std::string id : {"77", "a/b é"}) {
        const std::string path = "/players/" + encode_component(id) + "/note";
        // Expecting 0 works for both ids because each player's note has its own revision.
        ASSERT_EQ(put_json(*client_, path, {{"text", "pour " + id}, {"expected_revision", 0}})->status, 200) << id;
    }
    const Json players = Json::parse(client_->Get("/window-matches")->body)["matches"][0]["table"]["players"];
    EXPECT_EQ(players[1]["manual_note"]["text"], "pour 77");
    EXPECT_EQ(players[2]["manual_note"]["text"], "pour a/b é");
    EXPECT_EQ(client_->Get("/players/unknown/note")->status, 404);
    EXPECT_EQ(put_json(*client_, "/players/unknown/note", {{"text", "x"}, {"expected_revision", 0}})->status, 404);
}

TEST_F(Writes, NoteTextsAreCheckedBeforeAnythingIsStored) {
    std::string at_limit;
    // The same text is 3000 UTF-16 units, so accepting it below shows that the limit counts code
    // points, not bytes or units.
    for (int i = 0; i < 1000; ++i) at_limit += "é😀";  // 2000 code points, 6000 bytes
    struct Case {
        std::string body;
        int status;
    };
    // Bodies are kept as raw strings because the JSON library will not serialise invalid UTF-8.
    // Unacceptable text gives 422: 2001 code points, a C3 byte without its continuation byte, or a
    // lone surrogate escape. A wrong type, missing field or wrong shape gives 400.
    const Case cases[] = {
        {Json{{"text", at_limit + "a"}, {"expected_revision", 0}}.dump(), 422},
        {R"({"text":"caf)" + std::string("\xC3\x28") + R"(","expected_revision":0})", 422},
        {R"({"text":"\ud800","expected_revision":0})", 422},
        {R"({"text":null,"expected_revision":0})", 400},
        {R"({"text":"a","expected_revision":"0"})", 400},
        {R"({"text":"a"})", 400},
        {R"({"text":"a","expected_revision":-1})", 400},
        {R"(["a", 0])", 400},
    };
    for (const Case& c : cases) {
        auto answer = client_->Put("/players/p1/note", c.body, "application/json");
        EXPECT_EQ(answer->status, c.status) << c.body.substr(0, 60);
    }
    EXPECT_EQ(Json::parse(client_->Get("/players/p1/note")->body)["revision"], 0);
    auto accepted = put_json(*client_, "/players/p1/note", {{"text", at_limit}, {"expected_revision", 0}});
    ASSERT_EQ(accepted->status, 200);
    EXPECT_EQ(Json::parse(accepted->body)["text"], at_limit);
    const Json history = Json::parse(client_->Get("/control/history/notes")->body)["history"];
    // Every attempt leaves one history entry, refused or not: 8 cases plus the accepted save make
    // 9, oldest first.
    ASSERT_EQ(history.size(), std::size(cases) + 1);
    EXPECT_EQ(history[0]["status"], 422);
    EXPECT_EQ(history.back()["outcome"], "applied");
}

TEST_F(Writes, RenderObservationsAreValidatedAndTheirLatencyKept) {
    const Json valid = {{"room", "winamax"},
                        {"table_identifier", "Table 1"},
                        {"window_handle", 4242},
                        {"counter_revision", 5},
                        {"bundle_revision", 3},
                        {"received_at_utc", "2026-12-13T08:00:00.000Z"},
                        {"applied_at_utc", "2026-12-13T08:00:00.034Z"},
                        {"signal", "double_animation_frame"}};
    auto stored = put_json(*client_, "/render-observations", valid);
    ASSERT_EQ(stored->status, 200);
    EXPECT_EQ(Json::parse(stored->body)["latency_ms"], 34.0);
    // The second observation is applied 16 ms after receipt against 34 ms for the first, which
    // gives the latency summary distinct minimum and maximum values.
    Json second = valid;
    second["counter_revision"] = "6";  // echoed as received, whatever its type
    second["applied_at_utc"] = "2026-12-13T08:00:00.016Z";
    ASSERT_EQ(put_json(*client_, "/render-observations", second)->status, 200);

    // The 07:59:59.999 entry is well formed but lies 1 ms before received_at_utc, so it would give
    // a negative latency.
    const std::pair<const char*, Json> breaches[] = {
        {"window_handle", "4242"},
        {"received_at_utc", "2026-12-13 08:00:00"},
        {"room", ""},
        {"applied_at_utc", "2026-12-13T07:59:59.999Z"},
        {"signal", nullptr},
    };
    for (const auto& [key, value] : breaches) {
        Json body = valid;
        body[key] = value;
        const int status = put_json(*client_, "/render-observations", body)->status;
        // Either status counts as a refusal here; the test does not fix which breach gives which.
        EXPECT_TRUE(status == 400 || status == 422) << body.dump();
    }
    const Json stored_list = Json::parse(client_->Get("/control/observations")->body);
    ASSERT_EQ(stored_list["observations"].size(), 2u);
    EXPECT_EQ(stored_list["observations"][1]["counter_revision"], "6");
    // Latencies are grouped under the room and table identifier joined by a colon.
    const Json latency = Json::parse(client_->Get("/render-observations/latency")->body)["tables"]["winamax:Table 1"];
    EXPECT_EQ(latency["count"], 2);
    EXPECT_EQ(latency["min_ms"], 16.0);
    EXPECT_EQ(latency["max_ms"], 34.0);
}

}  // namespace
}  // namespace velarin::testing
