/*
 * Exercises the SQLite history database: importing hands with the progress of their file, reading
 * totals back, and opening databases of older schema versions. Imports gather in an open
 * transaction, and commit() makes hands, counts and progress visible to other connections
 * together. Most tests therefore use several connections to one file, one writing and others
 * checking what is really stored. Fixture databases are copied before use, because opening one
 * upgrades it in place. The last test compares the in-memory hand counts with a fresh read after
 * each commit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "clock.hpp"
#include "decoding.hpp"
#include "hand_splitter.hpp"
#include "hand_count_cache.hpp"
#include "history_parser.hpp"
#include "history_store.hpp"
#include "sample_hands.hpp"
#include "store.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

// Gives each test its own database in a new temporary folder, opened twice: history_ writes the
// hands, store_ reads what the pages show.
class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // database.
        folder_ = fs::temp_directory_path() / ("velarin-history-store-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        auto history = HistoryStore::open((folder_ / "db.sqlite3").string());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null history_ or store_.
        ASSERT_TRUE(history) << history.error();
        history_ = std::move(history.value());
        auto store = Store::open((folder_ / "db.sqlite3").string());
        ASSERT_TRUE(store) << store.error();
        store_ = std::move(store.value());
    }
    void TearDown() override {
        // Both connections are closed before the folder goes, since some platforms refuse to
        // delete a file that is still open.
        history_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }
    // Imports one hand and commits it, as if its file had been read to the end: the stored offset
    // is the size of the text. The text has to be a hand the parser accepts, because std::get
    // throws when it was skipped.
    ImportCounts import(const std::string& text, const std::string& path = "/h/HH.txt") {
        ImportBatch batch;
        batch.hands.push_back(std::get<Hand>(parse_pokerstars_hand(text)));
        batch.progress = {path, "pokerstars", "1:2", static_cast<std::int64_t>(text.size()), 20, "Poker"};
        const ImportCounts counts = history_->import(batch);
        history_->commit();
        return counts;
    }

    fs::path folder_;
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<Store> store_;
};

// A heads-up hand numbered 9 in which Ann folds her small blind, leaving Bob half a big blind up.
// Game and Bob's hole cards are the variable parts; Bob is the hero because the cards are dealt to
// him.
std::string hand_with(const std::string& game, const std::string& cards) {
    std::string text = testing::pokerstars_hand("9", {"Ann", "Bob"}, 1,
                                                "Ann: posts small blind $0.50\nBob: posts big blind $1\n"
                                                "*** HOLE CARDS ***\nDealt to Bob [" +
                                                    cards + "]\nAnn: folds\nBob collected $1 from pot\n");
    // 16 is the length of the phrase being replaced. The sample text has to contain it, since
    // replace() throws when find() returns npos.
    return text.replace(text.find("Hold'em No Limit"), 16, game);
}

TEST_F(HistoryStoreTest, StoresAHandOnceWithItsCountsAndTheFilesProgress) {
    const std::string text = hand_with("Hold'em No Limit", "Ah Kd");
    const ImportCounts first = import(text);
    EXPECT_EQ(first.stored, 1);
    // The second import must leave the totals alone as well: the checks that follow still expect
    // one hand and 0.5 big blinds.
    EXPECT_EQ(import(text).duplicates, 1);  // the same room and hand number again
    const PlayerTotals bob = history_->totals("pokerstars:Bob", FormatScope::cash_game);
    EXPECT_EQ(bob.hands, 1);
    EXPECT_DOUBLE_EQ(bob.counts[kBb100].numerator, 0.5);
    // Totals are kept per format, so a cash hand must not appear among the tournament ones.
    EXPECT_EQ(history_->totals("pokerstars:Bob", FormatScope::tournament).hands, 0);
    const auto progress = history_->file_progress("/h/HH.txt");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->offset, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(progress->head, "Poker");
    // Progress belongs to the path. After a rename it must be found under the new one and be gone
    // from the old, or the file would be read again from its start.
    history_->move_file("/h/HH.txt", "/h/renamed.txt");
    EXPECT_FALSE(history_->file_progress("/h/HH.txt"));
    EXPECT_TRUE(history_->file_progress("/h/renamed.txt"));
}

// Hole cards are passed on when they are exactly two different cards in the two-character
// notation; otherwise the value is null and the hand itself is still stored.
TEST_F(HistoryStoreTest, TheTablesLastHandCarriesTheHerosTwoCardsAndAnIsoDate) {
    struct Case {
        std::string game;
        std::string cards;
        Json hero_cards;
    };
    // Json{"Ah", "Kd"} is an array of two strings and nullptr is the JSON null. The last two rows
    // are a repeated card and a ten written as 10 instead of T.
    const Case cases[] = {
        {"Hold'em No Limit", "Ah Kd", Json{"Ah", "Kd"}},
        {"Omaha Pot Limit", "Ah Kd Qs Jc", nullptr},  // four cards: the pages show only two
        {"Hold'em No Limit", "Ah Ah", nullptr},
        {"Hold'em No Limit", "10h Kd", nullptr},
    };
    int id = 0;
    for (const Case& c : cases) {
        std::string text = hand_with(c.game, c.cards);
        // Each case needs its own hand number. With the same one, imports after the first would be
        // duplicates and the last hand would stay that of the first case. The colon in the search
        // text keeps the match to the number in the header.
        text.replace(text.find("#9:"), 3, "#" + std::to_string(++id) + ":");
        import(text);
        const auto last = store_->last_hand("pokerstars:Alpha II");
        ASSERT_TRUE(last);
        EXPECT_EQ(last->hand_id, std::to_string(id));
        EXPECT_EQ(last->hero_cards, c.hero_cards) << c.cards;
        ASSERT_TRUE(last->hand_date);
        // The stored date has to be readable by the service's own parser, not merely be present.
        EXPECT_TRUE(parse_utc_iso(*last->hand_date)) << *last->hand_date;
    }
}

TEST_F(HistoryStoreTest, ACommitHoldsTheHandsAndProgressOfManyFilesAndShowsThemAllAtOnce) {
    // A second connection to the same file. It sees committed data alone, which makes it the
    // witness of what commit() publishes.
    auto reader = HistoryStore::open((folder_ / "db.sqlite3").string());
    ASSERT_TRUE(reader) << reader.error();
    for (int file = 1; file <= 3; ++file) {
        std::string text = hand_with("Hold'em No Limit", "Ah Kd");
        text.replace(text.find("#9:"), 3, "#" + std::to_string(file) + ":");
        // A batch carries the hands of one file with the progress of that file, so three files
        // mean three imports before the single commit.
        ImportBatch batch;
        batch.hands.push_back(std::get<Hand>(parse_pokerstars_hand(text)));
        batch.progress = {"/h/" + std::to_string(file) + ".txt",
                          "pokerstars",
                          "1:" + std::to_string(file),
                          std::int64_t{100} * file,
                          5,
                          "Poker"};
        // The import already reports the hand as stored although no other connection can see it
        // yet.
        EXPECT_EQ(history_->import(batch).stored, 1);
    }
    // Nothing committed yet: another connection sees neither the hands nor the files' progress.
    EXPECT_EQ(reader.value()->hand_count(), 0);
    EXPECT_FALSE(reader.value()->file_progress("/h/1.txt"));
    EXPECT_EQ(reader.value()->totals("pokerstars:Bob", FormatScope::cash_game).hands, 0);
    history_->commit();
    EXPECT_EQ(reader.value()->hand_count(), 3);
    // The third file recorded 100 * 3 as its offset, which shows that each file kept its own
    // progress inside the shared commit.
    EXPECT_EQ(reader.value()->file_progress("/h/3.txt")->offset, 300);
    const PlayerTotals bob = reader.value()->totals("pokerstars:Bob", FormatScope::cash_game);
    EXPECT_EQ(bob.hands, 3);
    // Three hands at half a big blind each.
    EXPECT_DOUBLE_EQ(bob.counts[kBb100].numerator, 1.5);
    history_->commit();  // nothing left: no change
    EXPECT_EQ(reader.value()->totals("pokerstars:Bob", FormatScope::cash_game).hands, 3);
}

// The importer keeps its players' numbers in memory; histories cleared through another connection (the routes')
// take those numbers away, and the players of its next hands are stored again.
TEST_F(HistoryStoreTest, PlayersClearedThroughAnotherConnectionAreStoredAgain) {
    auto routes = HistoryStore::open((folder_ / "db.sqlite3").string());
    ASSERT_TRUE(routes) << routes.error();
    std::string text = hand_with("Hold'em No Limit", "Ah Kd");
    import(text);
    // history_ is not told about this: it still holds player numbers whose rows are now gone.
    routes.value()->clear();
    // A new number makes this a different hand with the same two players, the case in which
    // remembered numbers would be used.
    text.replace(text.find("#9:"), 3, "#10:");
    EXPECT_EQ(import(text).stored, 1);
    for (const char* player : {"pokerstars:Ann", "pokerstars:Bob"}) {
        // Checked through the other connection, so rows really in the database count and not what
        // history_ remembers. A hand filed under a number without a player row would not be found
        // by name.
        EXPECT_TRUE(routes.value()->player(player)) << player;
        EXPECT_EQ(routes.value()->totals(player, FormatScope::cash_game).hands, 1) << player;
        const std::vector<StoredHand> hands = routes.value()->hands_of(player, 10);
        // The hand from before the clear must not come back with the player.
        ASSERT_EQ(hands.size(), 1u) << player;
        EXPECT_EQ(hands.front().hand_id, "10");
    }
}

// Databases written by the service at older schema versions, each by the service of its time: the hands of
// version-0/pokerstars.txt and winamax.txt (generated by velarin-history-bench corpus) imported through
// PUT /sources, then a note written on "pokerstars:Atlas_517". Version 0 kept one count row per player, format and
// count; version 1 keyed players by "{room}:{name}".
class FixtureDatabase : public HistoryStoreTest {
protected:
    static constexpr const char* kFolder = VELARIN_SOURCE_DIR "/tests/storage/version-0";

    // Every hand of the files, and the players seen.
    static std::vector<Hand> fixture_hands(std::set<std::string>& players) {
        std::vector<Hand> hands;
        for (const auto& [room, file] :
             {std::pair{Room::pokerstars, "pokerstars.txt"}, std::pair{Room::winamax, "winamax.txt"}}) {
            // Binary mode hands the decoder the bytes as they are in the file, without any newline
            // translation.
            std::ifstream in(std::string(kFolder) + "/" + file, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // Chunk offsets refer to this decoded text and not to the bytes of the file, and the
            // views taken below point into it.
            const std::string text = decode_history_text(bytes.str());
            for (const HandChunk& chunk : split_hands(text, true).hands) {
                // A chunk that the parser skips makes std::get throw, so a fixture that no longer
                // parses ends the test instead of quietly shrinking the set.
                Hand hand = std::get<Hand>(parse_hand(room, std::string_view(text).substr(chunk.offset, chunk.size)));
                for (const HandPlayer& player : hand.players)
                    players.insert(std::string(room_key(room)) + ":" + player.name);
                // Moved last: the loop above still needs the player names.
                hands.push_back(std::move(hand));
            }
        }
        return hands;
    }

    // EXPECT is used because ASSERT cannot return from a function with a result. Callers get a
    // null pointer on failure and test it themselves.
    static std::unique_ptr<HistoryStore> open(const fs::path& path) {
        auto store = HistoryStore::open(path.string());
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store.value()) : nullptr;
    }

    // The rows of a query on the database as it is on disk, each column as text.
    static std::vector<std::vector<std::string>> rows(const fs::path& path, const std::string& sql) {
        // Goes through Database and not HistoryStore, so looking at an old file does not upgrade
        // it. Tests depend on this to read the rows both before and after the upgrade.
        auto db = Database::open(path.string());
        EXPECT_TRUE(db) << db.error();
        auto query = db.value()->prepare(sql);
        std::vector<std::vector<std::string>> found;
        while (query.step()) {
            auto& row = found.emplace_back();
            for (int column = 0; column < query.column_count(); ++column) {
                // A NULL column becomes the text "NULL", which keeps it distinct from an empty
                // string in comparisons.
                row.push_back(query.text_column(column).value_or("NULL"));
            }
        }
        return found;
    }
};

// Each older version opens with every count it had, equal to what the same hands imported afresh give.
class OlderDatabase : public FixtureDatabase, public ::testing::WithParamInterface<const char*> {};

// The parameter is also the folder name from which the test copies its database. A further version
// needs its folder with the same 40 hands and its name here.
INSTANTIATE_TEST_SUITE_P(Versions, OlderDatabase, ::testing::Values("version-0", "version-1"));

TEST_P(OlderDatabase, OpensWithItsCountsNoteAndRevisionAndTakesNewHandsOnce) {
    const fs::path old_copy = folder_ / "old.sqlite3";
    // Works on a copy, since opening upgrades the file and the stored fixture must keep its old
    // schema for the next run.
    fs::copy_file(fs::path(VELARIN_SOURCE_DIR "/tests/storage") / GetParam() / "hud-service.sqlite3", old_copy);
    std::set<std::string> players;
    const std::vector<Hand> hands = fixture_hands(players);
    ASSERT_EQ(hands.size(), 40u);

    // The same hands imported by this version into a new database give the counts to expect.
    ImportBatch all;
    // The hands are copied, not moved, because the first one is imported again further down.
    all.hands = hands;
    all.progress = {"/h/all.txt", "pokerstars", "1:2", 1, 1, ""};
    history_->import(all);
    history_->commit();

    auto migrated = open(old_copy);
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->hand_count(), 40);
    for (const std::string& player : players) {
        EXPECT_TRUE(migrated->player(player)) << player;
        for (const FormatScope format : {FormatScope::cash_game, FormatScope::tournament, FormatScope::expresso}) {
            // Compares whole totals for each player in each format, including formats in which he
            // has no hands; those must be empty on both sides.
            EXPECT_EQ(migrated->totals(player, format), history_->totals(player, format)) << player;
        }
    }
    EXPECT_EQ(migrated->totals("pokerstars:Atlas_517", FormatScope::cash_game).hands, 4);
    {
        // The block closes this connection before the imports below write to the same file.
        auto store = Store::open(old_copy.string());
        ASSERT_TRUE(store) << store.error();
        EXPECT_EQ(store.value()->note("pokerstars:Atlas_517").text, "Relance large au bouton");
        // Revisions have to go on rising across the upgrade; starting again at 1 would repeat a
        // number already given out.
        EXPECT_GT(store.value()->raise_matches_revision(), 1);  // it had handed out 1
    }

    // A hand already there is not counted again; a new one adds to its players' one row per format.
    ImportBatch again;
    again.hands = {hands.front()};
    again.progress = all.progress;
    EXPECT_EQ(migrated->import(again).duplicates, 1);
    // Appending a digit gives a number not yet stored while players, format and betting stay the
    // same, so one more hand is the whole difference.
    again.hands.front().hand_id += "0";
    EXPECT_EQ(migrated->import(again).stored, 1);
    migrated->commit();
    const std::string seated = std::string(room_key(hands.front().room)) + ":" + hands.front().players.front().name;
    const FormatScope format = hands.front().format;
    // Taken from the freshly imported database, which holds the original 40 hands and not the
    // extra one.
    const std::int64_t before = history_->totals(seated, format).hands;
    EXPECT_EQ(migrated->totals(seated, format).hands, before + 1);

    // Opened again: nothing is folded twice.
    migrated.reset();
    EXPECT_EQ(open(old_copy)->totals(seated, format).hands, before + 1);
    // The version written to the file tells later openings that the upgrade is done.
    EXPECT_EQ(rows(old_copy, "PRAGMA user_version"), (std::vector<std::vector<std::string>>{{"2"}}));
}

// Version 1 to 2: every player, hand seat and totals row is there again, row for row, under the player's number.
TEST_F(FixtureDatabase, AVersionOneDatabaseKeepsEveryPlayerSeatAndTotalsRow) {
    const fs::path old_copy = folder_ / "old.sqlite3";
    fs::copy_file(fs::path(VELARIN_SOURCE_DIR "/tests/storage/version-1/hud-service.sqlite3"), old_copy);
    // The same query runs before and after the upgrade, so player_id, room and name must keep
    // their columns. The ordering matters because the result lists are compared position by
    // position.
    const std::string players_sql = "SELECT player_id, room, name FROM history_players ORDER BY player_id";
    const auto players = rows(old_copy, players_sql);
    const auto seats = rows(old_copy, "SELECT player_id, hand, seat FROM hand_players ORDER BY player_id, hand");
    const auto totals = rows(old_copy, "SELECT * FROM player_totals ORDER BY player_id, format_scope");
    // Fixed sizes make sure that the later comparisons are not between empty lists.
    ASSERT_EQ(players.size(), 94u);
    ASSERT_EQ(seats.size(), 312u);
    ASSERT_EQ(totals.size(), 94u);

    // The temporary store is closed again at the end of this statement, leaving the upgraded file
    // for the raw queries.
    ASSERT_TRUE(open(old_copy));
    EXPECT_EQ(rows(old_copy, players_sql), players);
    // Seats now refer to a player by number. The join turns it back into the old text key so that
    // the rows can be compared with those read before.
    EXPECT_EQ(rows(old_copy, "SELECT p.player_id, s.hand, s.seat FROM hand_players s JOIN history_players p "
                             "ON p.id = s.player ORDER BY p.player_id, s.hand"),
              seats);
    // The format's stored values are FormatScope's.
    auto moved = rows(old_copy,
                      "SELECT p.player_id, CASE t.format WHEN 0 THEN 'cash_game' WHEN 1 THEN 'tournament' "
                      "WHEN 2 THEN 'expresso' END AS scope, t.* FROM player_totals t JOIN history_players p "
                      "ON p.id = t.player ORDER BY p.player_id, scope");
    // Each row starts with player_id and scope from the query, followed by t.*, whose first two
    // columns are the new key. Removing positions 2 and 3 leaves the old layout. Rows are sorted
    // by the scope's name because the old table was; sorting by number would put tournament before
    // expresso.
    for (auto& row : moved) row.erase(row.begin() + 2, row.begin() + 4);  // the new key's own columns
    EXPECT_EQ(moved, totals);
    // No table or index whose name ends in v1 may be left behind after the upgrade.
    EXPECT_TRUE(rows(old_copy, "SELECT name FROM sqlite_master WHERE name LIKE '%_v1'").empty());
}

// The counts the window matches keep in memory, after commits small and large (more hands than it reads) and a
// clear: always those a fresh read of another connection gives.
TEST_F(FixtureDatabase, HandCountsKeptInMemoryEqualAFreshCountAfterEveryCommit) {
    std::set<std::string> seen;
    const std::vector<Hand> fixture = fixture_hands(seen);
    std::vector<std::string> players(seen.begin(), seen.end());
    // A player without any hand has to get the same answer from the cache as from the database.
    players.push_back("pokerstars:Nobody");
    // Three connections take part: history_ writes, reader feeds the cache and fresh gives the
    // expected counts. The cache is declared after reader and so is destroyed before it.
    auto reader = open(folder_ / "db.sqlite3");
    ASSERT_TRUE(reader);
    auto fresh = open(folder_ / "db.sqlite3");
    HandCountCache cache(*reader);
    const auto expect_fresh = [&](const std::string& when) {
        // follow() has to come first: it brings the cache up to the latest commit, and the
        // comparison would otherwise be with older counts.
        cache.follow();
        for (const FormatScope format : {FormatScope::cash_game, FormatScope::tournament, FormatScope::expresso}) {
            EXPECT_EQ(cache.hand_counts(players, format), fresh->hand_counts(players, format)) << when;
        }
    };
    // A fixed seed repeats the same commit sizes on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    int round = 0;
    // Counts through all imports of the test and is not reset, not even by the clear, so no hand
    // number is used twice.
    std::size_t next = 0;
    const auto import_hands = [&](std::size_t count) {
        ImportBatch batch;
        batch.progress = {"/h/all.txt", "pokerstars", "1:2", 1, 1, ""};
        for (std::size_t i = 0; i < count; ++i, ++next) {
            Hand hand = fixture[next % fixture.size()];
            // The 40 fixture hands are used in turn, with the round as suffix: for next = 45 it is
            // the hand at index 5 with "-1". Without it, hands after the first round would be
            // duplicates and add nothing.
            hand.hand_id += "-" + std::to_string(next / fixture.size());
            batch.hands.push_back(std::move(hand));
        }
        history_->import(batch);
        history_->commit();
    };
    expect_fresh("empty");
    // Each round commits between 1 and 30 hands and compares at once, so an error shows at the
    // commit that caused it.
    for (; round < 12; ++round) {
        import_hands(std::uniform_int_distribution<std::size_t>(1, 30)(random));
        expect_fresh("after commit " + std::to_string(round));
    }
    // 300 hands go through the fixture seven and a half times, so the same players gain several
    // hands in one commit.
    import_hands(300);
    expect_fresh("after a commit of 300 hands");
    // A small commit after the large one checks that the cache follows on from the right place.
    import_hands(5);
    expect_fresh("after 5 more");
    history_->clear();
    // The cache is emptied after the store, so it cannot take up the old hands again in between.
    cache.clear();
    expect_fresh("cleared");
    // Hands after the clear must count from zero, without anything left from the earlier rounds.
    import_hands(3);
    expect_fresh("after the clear");
}

}  // namespace
}  // namespace velarin
