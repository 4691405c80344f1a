// The demo tables without their windows: what the arguments and the scenario make of them, what a table shows, and
// the hands the dealing appends to each table's history file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo_tables.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, named after the test. SetUp empties it first, so files
// left behind when a run ended before TearDown cannot change what a test sees.
class DemoPreparation : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("velarin-demo-tables-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // remove_all does not mind a missing path, so a first run passes here too. It must come
        // before create_directories, or old files would stay in place.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. A second call in the same test replaces the first scenario.
    fs::path scenario(const std::string& text) {
        fs::path file = folder_ / "scenario.json";
        std::ofstream(file) << text;
        return file;
    }

    fs::path folder_;
};

// A cash table that plays, a table that only shows, a table held by a fixed handle (left to the scenario).
constexpr const char* kScenario = R"({"tables": [
  {"room": "pokerstars", "seat_capacity": 6, "hero_seat": 2,
   "window": {"title": "PokerStars Halley", "left": 10, "top": 20, "width": 500, "height": 360},
   "players": [{"seat": 1, "name": "Ann"}, {"seat": 2, "name": "Hero"}, {"seat": 9, "name": "Beyond"}],
   "play": {"title": "Halley - $0.05/$0.10 USD - No Limit Hold'em - Logged In as Hero", "table_name": "Halley",
            "small_blind": 5, "big_blind": 10}},
  {"room": "winamax", "window": {"title": "Winamax Nice"}, "players": [{"seat": 1, "name": "Lulu"}]},
  {"room": "winamax", "window": {"title": "Held", "handle": 42}}
]})";

// Each case gives the exact text and exit code of a refusal. Code 2 stands for wrong arguments,
// code 1 for a scenario that cannot be read or used.
TEST_F(DemoPreparation, ArgumentsAndScenariosThatStopTheProgram) {
    struct Case {
        std::string what;
        std::vector<fs::path> arguments;
        std::string text;
        int code;
    };
    const fs::path missing = folder_ / "missing.json";
    const fs::path broken = folder_ / "broken.json";
    // This file exists but its JSON stops after the opening bracket. It must give the same message
    // as a missing file, with its own path at the end.
    std::ofstream(broken) << "{\"tables\": [";
    const fs::path no_window = folder_ / "no-window.json";
    // A table with a handle is left out of the run, and here it is the only one, so nothing
    // remains to show.
    std::ofstream(no_window) << R"({"tables": [{"room": "winamax", "window": {"title": "Held", "handle": 42}}]})";
    const fs::path no_play = folder_ / "no-play.json";
    // Without "play" the table can be shown but cannot deal. The same file is therefore refused
    // with a hands folder and accepted without one at the end of the test.
    std::ofstream(no_play) << R"({"tables": [{"room": "winamax", "window": {"title": "Nice"}}]})";
    const std::vector<Case> cases = {
        {"no argument", {}, "usage: velarin-demo-tables <scenario.json> [<hands folder>]", 2},
        {"three arguments",
         {no_play, folder_, folder_},
         "usage: velarin-demo-tables <scenario.json> [<hands folder>]",
         2},
        {"missing scenario", {missing}, "velarin-demo-tables: cannot read the scenario " + missing.string(), 1},
        {"broken scenario", {broken}, "velarin-demo-tables: cannot read the scenario " + broken.string(), 1},
        {"no table of a real window",
         {no_window},
         "velarin-demo-tables: the scenario has no table bound to a real window",
         1},
        {"playing, no table plays",
         {no_play, folder_},
         "velarin-demo-tables: no table of the scenario says how it plays",
         1},
    };
    for (const Case& c : cases) {
        const auto prepared = prepare_demo(c.arguments);
        // get_if gives null when the preparation succeeded, so the assertion names the case
        // instead of std::get throwing.
        const auto* refusal = std::get_if<DemoRefusal>(&prepared);
        ASSERT_NE(refusal, nullptr) << c.what;
        EXPECT_EQ(refusal->text, c.text) << c.what;
        EXPECT_EQ(refusal->code, c.code) << c.what;
    }
    const auto shown = prepare_demo({no_play});
    ASSERT_TRUE(std::holds_alternative<DemoRun>(shown)) << "a table that only shows is fine without a folder";
}

TEST_F(DemoPreparation, PlayingTheTablesTakeTheirClientsTitles) {
    const fs::path file = scenario(kScenario);
    // The same scenario goes through twice, without and with a hands folder. Only the title of the
    // table that plays and the presence of the folder may differ between the passes.
    for (const bool playing : {false, true}) {
        std::vector<fs::path> arguments{file};
        if (playing) arguments.push_back(folder_ / "hands");
        const auto prepared = prepare_demo(arguments);
        ASSERT_TRUE(std::holds_alternative<DemoRun>(prepared));
        const DemoRun& run = std::get<DemoRun>(prepared);
        ASSERT_EQ(run.tables.size(), 2u) << "the table held by a handle is the scenario's";
        const DemoTable& halley = run.tables[0];
        EXPECT_EQ(halley.title,
                  playing ? "Halley - $0.05/$0.10 USD - No Limit Hold'em - Logged In as Hero" : "PokerStars Halley");
        EXPECT_EQ(run.tables[1].title, "Winamax Nice") << "a table that does not play keeps its title";
        EXPECT_EQ(run.folder.has_value(), playing);
        EXPECT_EQ(halley.left, 10);
        EXPECT_EQ(halley.height, 360);
        // Seats 1, 2 and 9 are in the scenario and the capacity is 6, so seat 9 goes and two
        // remain.
        EXPECT_EQ(halley.seats.size(), 2u) << "a seat beyond the capacity is left out";
        // The game is there in both passes: a table keeps how it plays even when no folder asks
        // for hands.
        ASSERT_TRUE(halley.game.has_value());
        EXPECT_EQ(halley.game->table_name, "Halley");
        EXPECT_FALSE(run.tables[1].game.has_value()) << "one seated player cannot play";
        EXPECT_EQ(run.tables[1].width, 800) << "a size the scenario leaves out";
    }
}

TEST_F(DemoPreparation, ATableShowsEverySeatTheHeroAtTheBottom) {
    const auto prepared = prepare_demo({scenario(kScenario)});
    // The picture has one entry for each of the 6 seats, taken or not, at index seat minus one.
    // Seat 3 has no player, so index 2 shows its number instead of a name.
    const TablePicture picture = picture_of(std::get<DemoRun>(prepared).tables[0], 500, 360);
    ASSERT_EQ(picture.seats.size(), 6u);
    EXPECT_EQ(picture.seats[0].text, "Ann");
    EXPECT_EQ(picture.seats[2].text, "Siège 3");
    EXPECT_TRUE(picture.seats[1].hero);
    EXPECT_FALSE(picture.seats[0].hero);
    // The hero sits in seat 2, so at index 1. Half of the 500 width is 250, and a y larger than
    // the centre's is lower in the picture.
    EXPECT_DOUBLE_EQ(picture.seats[1].centre.x, 250);
    EXPECT_GT(picture.seats[1].centre.y, picture.centre.y);
}

TEST_F(DemoPreparation, EachHandIsAppendedToItsTablesHistoryFile) {
    const auto prepared = prepare_demo({scenario(kScenario), folder_ / "hands"});
    const DemoRun& run = std::get<DemoRun>(prepared);
    Dealing dealing(*run.folder, run.tables);
    // Only Halley has a game, so both calls deal at that table and must end up in the same file.
    ASSERT_TRUE(dealing.deal_next());
    ASSERT_TRUE(dealing.deal_next());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder_ / "hands" / "pokerstars")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("HH") && name.ends_with(" Halley.txt")) << name;
    std::ifstream in(files[0]);
    std::stringstream text;
    text << in.rdbuf();
    std::size_t hands = 0;
    // Searching on from one past the last match counts each header once and ends at npos.
    for (std::size_t at = text.str().find("PokerStars Hand #"); at != std::string::npos;
         at = text.str().find("PokerStars Hand #", at + 1)) {
        ++hands;
    }
    EXPECT_EQ(hands, 2u) << "the only table that plays deals both";

    // With a plain file under the folder's name, no room folder can exist below it. The dealing
    // already under way must report this by returning false.
    fs::remove_all(folder_ / "hands");
    std::ofstream(folder_ / "hands") << "a file where the folder goes";
    EXPECT_FALSE(dealing.deal_next()) << "a hand that cannot be written stops the dealing";
}

}  // namespace
}  // namespace velarin
