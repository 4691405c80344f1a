#pragma once
// velarin-demo-tables without its window system: the arguments, the scenario's tables, what a table window shows,
// and the dealing that writes each hand into the demo folder. The GTK and Win32 programs only open the windows,
// paint them and call the dealing on a timer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hand_dealer.hpp"
#include "table_layout.hpp"

namespace velarin {

struct DemoTable {
    std::string room;
    std::string title;
    int left = 0, top = 0, width = 0, height = 0;  // the client area's size; the window's place on the screen
    int capacity = 6;
    int hero_seat = 1;
    std::vector<DemoSeat> seats;
    std::optional<DemoGame> game;  // how the table plays, when the scenario says
};

// Deals at the tables in turn and appends each hand to its table's history file, whole, as the clients do.
class Dealing {
public:
    Dealing(std::filesystem::path folder, const std::vector<DemoTable>& tables);

    // The next table's hand, written; false (and a line on standard error) when its file cannot be written.
    bool deal_next();

private:
    std::filesystem::path folder_;
    std::vector<HandDealer> dealers_;
    std::size_t next_table_ = 0;
    std::int64_t next_number_ = 0;
};

struct DemoRun {
    std::vector<DemoTable> tables;                // titled as they show while they run
    std::optional<std::filesystem::path> folder;  // where the hands go; none: the windows only
};

// What stops the program before any window: the text for standard error and the exit code.
struct DemoRefusal {
    std::string text;
    int code = 1;
};

inline constexpr int kHandEveryMs = 700;  // one hand somewhere this often: each of seven tables about every 5 s

// `<scenario.json> [<hands folder>]` (the program's name left out, paths in the platform's own form).
std::variant<DemoRun, DemoRefusal> prepare_demo(const std::vector<std::filesystem::path>& arguments);

// What a table window shows, in the window's own pixels.
struct Colour {
    double red = 0, green = 0, blue = 0;
};

struct SeatLabel {
    Point centre;
    std::string text;  // the player's name, or "Siège {n}" when free
    bool hero = false;
};

struct TablePicture {
    Colour background, rail, felt, label, hero_label, label_text;
    Point centre;
    double felt_half_width = 0, felt_half_height = 0, rail_width = 14;
    std::vector<SeatLabel> seats;
};

TablePicture picture_of(const DemoTable& table, double width, double height);

}  // namespace velarin
