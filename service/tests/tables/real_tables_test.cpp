// A window's table from its title and the imported hands of that table.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "history_parser.hpp"
#include "history_store.hpp"
#include "real_tables.hpp"
#include "sample_hands.hpp"
#include "store.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

// Title form with the table name, the stakes, the game and the login, which the tests below pass
// to match().
constexpr const char* kAlphaTitle = "Alpha II - $0.50/$1 USD - No Limit Hold'em - Logged In as Dee";

// Everybody folds to the big blind; `dealt` gets cards when given.
std::string folded_hand(int number, const std::vector<std::string>& names, const std::string& dealt) {
    // Needs at least two names, since names[0] and names[1] post the blinds and are read without a
    // check.
    std::string body = "*** HOLE CARDS ***\n";
    if (!dealt.empty()) body += "Dealt to " + dealt + " [Ah Kd]\n";
    // The seats behind the blinds act first, so the loop starts at index 2; with Ann, Bob, Cid and
    // Dee, Cid and Dee fold here and Ann folds after them.
    for (std::size_t i = 2; i < names.size(); ++i) body += names[i] + ": folds\n";
    // The small blind covers $0.50 of the big blind's $1, so $0.50 goes back and the pot is 2 x
    // $0.50 = $1.
    body += names[0] + ": folds\nUncalled bet ($0.50) returned to " + names[1] + "\n" + names[1] +
            " collected $1 from pot\n";
    return testing::pokerstars_hand(
        std::to_string(number), names, 1,
        names[0] + ": posts small blind $0.50\n" + names[1] + ": posts big blind $1\n" + body);
}

// Opens both stores on one database file in a folder of the test's own; import() writes hands
// through the history store and match() reads through both.
class RealTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // database.
        folder_ = fs::temp_directory_path() / ("velarin-real-tables-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        const std::string database = (folder_ / "db.sqlite3").string();
        auto history = HistoryStore::open(database);
        // A failed assertion here ends SetUp and the test body is not run, but TearDown still is,
        // so it has to cope with stores that were never opened.
        ASSERT_TRUE(history) << history.error();
        history_ = std::move(history.value());
        auto store = Store::open(database);
        ASSERT_TRUE(store) << store.error();
        store_ = std::move(store.value());
    }
    void TearDown() override {
        // Both stores let go of the database before its folder is deleted.
        history_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }

    void import(const std::string& text) {
        ImportBatch batch;
        // std::get throws when the parser returns something other than a Hand, so a sample text it
        // refuses fails the test at once.
        batch.hands.push_back(std::get<Hand>(parse_pokerstars_hand(text)));
        batch.progress = {"/h/HH.txt", "pokerstars", "1:2", static_cast<std::int64_t>(text.size()), 20, "Poker"};
        history_->import(batch);
        history_->commit();
    }

    std::optional<Json> match(const std::string& title) { return real_matched_table(title, *store_, *history_); }

    // Keeps the order of the players array, so comparing the result also checks that the players
    // come in seat order.
    static std::vector<std::pair<int, std::string>> seats(const Json& table) {
        std::vector<std::pair<int, std::string>> seated;
        for (const Json& player : table.at("players")) seated.emplace_back(player.at("seat"), player.at("name"));
        return seated;
    }

    fs::path folder_;
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<Store> store_;
};

TEST_F(RealTablesTest, ATableWithoutHandsOrATitleOfNoKnownFormIsNotMatched) {
    // The right title alone is not enough: no hand of the table has been imported yet.
    EXPECT_FALSE(match(kAlphaTitle));
    import(folded_hand(1, {"Ann", "Bob", "Cid", "Dee"}, "Dee"));
    EXPECT_FALSE(match("Beta III - $0.50/$1 USD - No Limit Hold'em - Logged In as Dee"));
    EXPECT_FALSE(match("Winamax Alpha II / Holdem no limit / 0,50€ - 1€"));  // another room's table
    // The bare table name lacks the stakes and login parts of a client's title.
    EXPECT_FALSE(match("Alpha II"));
    // The title refused at the start now matches, so the refusals in between are due to the titles
    // and not to a missing hand.
    EXPECT_TRUE(match(kAlphaTitle));
}

TEST_F(RealTablesTest, TheTableFollowsItsLatestHandAndKeepsTheSeatWhereTheHeroWasDealtIn) {
    import(folded_hand(1, {"Ann", "Bob", "Cid", "Dee"}, "Dee"));
    Json table = *match(kAlphaTitle);
    EXPECT_EQ(table.at("room"), "pokerstars");
    EXPECT_EQ(table.at("table_identifier"), "Alpha II");
    EXPECT_EQ(table.at("format_scope"), "cash_game");
    EXPECT_EQ(table.at("seat_capacity"), 6);
    // Dee is the fourth name, and the sample hand numbers the seats from 1.
    EXPECT_EQ(table.at("hero_seat"), 4);
    EXPECT_EQ(seats(table), (std::vector<std::pair<int, std::string>>{{1, "Ann"}, {2, "Bob"}, {3, "Cid"}, {4, "Dee"}}));
    // A reference into `table`, so it must not be used once `table` is assigned again below.
    const Json& ann = table.at("players").at(0);
    EXPECT_EQ(ann.at("player_id"), "pokerstars:Ann");
    EXPECT_EQ(ann.at("hands"), 1);
    EXPECT_TRUE(ann.at("profile").at("consultation").at("metrics").contains("vpip"));
    // No note was written for Ann, yet the table carries one, at revision 0.
    EXPECT_EQ(ann.at("manual_note").at("revision"), 0);
    // A copy, as it is compared after `table` has been replaced.
    const Json first_revision = table.at("bundle_revision");

    // Cid leaves, Eve sits down at seat 3 and a sixth player at seat 5; the hero's cards are not in this hand
    // (he sits out), so his seat is the one of the hand where he was dealt in.
    import(folded_hand(2, {"Ann", "Bob", "Eve", "Dee", "Fay"}, ""));
    table = *match(kAlphaTitle);
    EXPECT_EQ(seats(table),
              (std::vector<std::pair<int, std::string>>{{1, "Ann"}, {2, "Bob"}, {3, "Eve"}, {4, "Dee"}, {5, "Fay"}}));
    EXPECT_EQ(table.at("hero_seat"), 4);
    // Ann played both hands, so her count covers the table's past hands and not just the latest
    // one.
    EXPECT_EQ(table.at("players").at(0).at("hands"), 2);
    EXPECT_GT(table.at("bundle_revision").get<std::int64_t>(), first_revision.get<std::int64_t>());
    EXPECT_EQ(table.at("counter_revision"), table.at("bundle_revision"));
}

TEST_F(RealTablesTest, AHeroNeverDealtInHasNoSeat) {
    import(folded_hand(1, {"Ann", "Bob"}, ""));
    const Json table = *match(kAlphaTitle);
    // No hand has a "Dealt to" line, so there is nothing to take the hero's seat from; the players
    // are still seated.
    EXPECT_TRUE(table.at("hero_seat").is_null());
    EXPECT_EQ(seats(table).size(), 2u);
}

}  // namespace
}  // namespace velarin
