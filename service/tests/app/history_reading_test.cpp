// The reading half of the import over real files, planned as the import plans them, stale plans included.
#include "history_reading.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_hands.hpp"

namespace velarin::testing {
namespace {

namespace fs = std::filesystem;

std::string hand(int number) {
    return pokerstars_hand(std::to_string(100 + number), {"Ann", "Bob"}, 1,
                           "Ann: posts small blind $0.50\nBob: posts big blind $1\nAnn: folds\n") +
           "\n\n";
}

struct Read {
    std::vector<std::string> ids;
    std::int64_t offset = 0;  // the progress the last batch brought
};

Read read_all(const fs::path& path, std::int64_t planned_size) {
    Read read;
    FilePlan plan;
    plan.next = FileProgress{path.string(), "pokerstars", "id", 0, 0, ""};
    plan.size = planned_size;
    read_history_file(Room::pokerstars, plan, [&](const ImportBatch& batch) {
        for (const Hand& each : batch.hands) read.ids.push_back(each.hand_id);
        read.offset = batch.progress.offset;
        return true;
    });
    return read;
}

class HistoryReading : public ::testing::Test {
protected:
    fs::path path_ =
        fs::temp_directory_path() /
        ("velarin-reading-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    void TearDown() override { fs::remove(path_); }
};

TEST_F(HistoryReading, AFileShorterThanPlannedGivesItsCompleteHandsAndEnds) {
    // The file shrank (or was rewritten shorter) between its plan and its read: what is there is read once, and the
    // read ends without taking the file for unreadable.
    const std::string two = hand(1) + hand(2);
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> ids;
    } cases[] = {
        {"two complete hands", two, {"101", "102"}},
        {"a hand still being written after them", two + hand(3).substr(0, 80), {"101", "102"}},
        {"nothing left", "", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        write(each.text);
        ::testing::internal::CaptureStderr();
        const Read read = read_all(path_, static_cast<std::int64_t>(each.text.size()) + 4096);
        EXPECT_EQ(::testing::internal::GetCapturedStderr().find("cannot read"), std::string::npos);
        EXPECT_EQ(read.ids, each.ids);
        EXPECT_EQ(read.offset, each.ids.empty() ? 0 : static_cast<std::int64_t>(two.size()));
    }
}

TEST_F(HistoryReading, AHandLargerThanTheReadWindowIsReadWhole) {
    std::string chat;
    while (chat.size() < (3u << 20)) chat += "Ann said, \"" + std::string(200, 'x') + "\"\n";
    std::string big = hand(1);
    big.insert(big.find("Ann: folds"), chat);
    const std::string text = big + hand(2);
    write(text);
    EXPECT_EQ(read_all(path_, static_cast<std::int64_t>(text.size())).ids, (std::vector<std::string>{"101", "102"}));
}

}  // namespace
}  // namespace velarin::testing
