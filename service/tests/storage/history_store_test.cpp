#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "clock.hpp"
#include "history_parser.hpp"
#include "history_store.hpp"
#include "sample_hands.hpp"
#include "store.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("velarin-history-store-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        auto history = HistoryStore::open((folder_ / "db.sqlite3").string());
        ASSERT_TRUE(history) << history.error();
        history_ = std::move(history.value());
        auto store = Store::open((folder_ / "db.sqlite3").string());
        ASSERT_TRUE(store) << store.error();
        store_ = std::move(store.value());
    }
    void TearDown() override {
        history_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }
    ImportCounts import(const std::string& text, const std::string& path = "/h/HH.txt") {
        ImportBatch batch;
        batch.hands.push_back(std::get<Hand>(parse_pokerstars_hand(text)));
        batch.progress = {path, "pokerstars", "1:2", static_cast<std::int64_t>(text.size()), 20, "Poker"};
        return history_->import(batch);
    }

    fs::path folder_;
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<Store> store_;
};

std::string hand_with(const std::string& game, const std::string& cards) {
    std::string text = testing::pokerstars_hand("9", {"Ann", "Bob"}, 1,
                                                "Ann: posts small blind $0.50\nBob: posts big blind $1\n"
                                                "*** HOLE CARDS ***\nDealt to Bob [" +
                                                    cards + "]\nAnn: folds\nBob collected $1 from pot\n");
    return text.replace(text.find("Hold'em No Limit"), 16, game);
}

TEST_F(HistoryStoreTest, StoresAHandOnceWithItsCountsAndTheFilesProgress) {
    const std::string text = hand_with("Hold'em No Limit", "Ah Kd");
    const ImportCounts first = import(text);
    EXPECT_EQ(first.stored, 1);
    EXPECT_EQ(import(text).duplicates, 1);  // the same room and hand number again
    const PlayerTotals bob = history_->totals("pokerstars:Bob", FormatScope::cash_game);
    EXPECT_EQ(bob.hands, 1);
    EXPECT_DOUBLE_EQ(bob.counts[kBb100].numerator, 0.5);
    EXPECT_EQ(history_->totals("pokerstars:Bob", FormatScope::tournament).hands, 0);
    const auto progress = history_->file_progress("/h/HH.txt");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->offset, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(progress->head, "Poker");
    history_->move_file("/h/HH.txt", "/h/renamed.txt");
    EXPECT_FALSE(history_->file_progress("/h/HH.txt"));
    EXPECT_TRUE(history_->file_progress("/h/renamed.txt"));
}

TEST_F(HistoryStoreTest, TheTablesLastHandCarriesTheHerosTwoCardsAndAnIsoDate) {
    struct Case {
        std::string game;
        std::string cards;
        Json hero_cards;
    };
    const Case cases[] = {
        {"Hold'em No Limit", "Ah Kd", Json{"Ah", "Kd"}},
        {"Omaha Pot Limit", "Ah Kd Qs Jc", nullptr},  // four cards: the pages show only two
        {"Hold'em No Limit", "Ah Ah", nullptr},
        {"Hold'em No Limit", "10h Kd", nullptr},
    };
    int id = 0;
    for (const Case& c : cases) {
        std::string text = hand_with(c.game, c.cards);
        text.replace(text.find("#9:"), 3, "#" + std::to_string(++id) + ":");
        import(text);
        const auto last = store_->last_hand("pokerstars:Alpha II");
        ASSERT_TRUE(last);
        EXPECT_EQ(last->hand_id, std::to_string(id));
        EXPECT_EQ(last->hero_cards, c.hero_cards) << c.cards;
        ASSERT_TRUE(last->hand_date);
        EXPECT_TRUE(parse_utc_iso(*last->hand_date)) << *last->hand_date;
    }
}

}  // namespace
}  // namespace velarin
