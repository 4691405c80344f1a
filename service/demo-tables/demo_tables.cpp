/*
 * Turns a scenario in JSON into table descriptions, works out what each window shows, and appends
 * dealt hands to history files. prepare_demo checks the arguments and reads the tables, each with
 * a game when the scenario says how it plays. Dealing then builds one dealer per table with a
 * game, and each deal_next call takes the next dealer, asks it for a hand and writes it.
 * prepare_demo refuses a hands folder when no table has a game, which is what gives Dealing at
 * least one dealer.
 */
#include "demo_tables.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace velarin {

namespace {

using Json = nlohmann::json;

// Anything but a JSON integer gives the fallback: null for an absent key, a string, and also a
// number written as 2.0.
int integer_or(const Json& value, int fallback) { return value.is_number_integer() ? value.get<int>() : fallback; }

// Like integer_or, but zero and negative numbers also give the fallback, so blinds and stacks stay
// positive.
std::int64_t count_or(const Json& value, std::int64_t fallback) {
    return value.is_number_integer() && value.get<std::int64_t>() > 0 ? value.get<std::int64_t>() : fallback;
}

// u8string yields char8_t in C++20, a type apart from char, so the bytes are copied one by one
// into a plain string.
std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Building from a u8string marks the bytes as UTF-8; a plain string would be read in the
// platform's narrow encoding, which on Windows can spoil accented names.
std::filesystem::path path_of_utf8(const std::string& text) { return {std::u8string(text.begin(), text.end())}; }

std::tm local_time(std::time_t at) {
    std::tm local{};
#ifdef _WIN32
    // Windows takes the result first and the time second, the reverse of localtime_r.
    localtime_s(&local, &at);
#else
    localtime_r(&at, &local);
#endif
    return local;
}

// The table's "play": its name in the hands, blinds, stacks and tournament; none without two seated players.
std::optional<DemoGame> read_game(const Json& table, const DemoTable& demo) {
    const Json play = table.value("play", Json());
    // The object check must come first, because value() throws on a JSON value that is not an
    // object.
    if (!play.is_object() || !play.value("table_name", Json()).is_string() || demo.seats.size() < 2) {
        return std::nullopt;
    }
    DemoGame game;
    game.room = demo.room;
    game.table_name = play.at("table_name").get<std::string>();
    game.seat_capacity = demo.capacity;
    game.hero_seat = demo.hero_seat;
    game.seats = demo.seats;
    // Each default builds on the value before it: with nothing given the game is 5/10 with a stack
    // of 1000; with only a small blind of 25 it is 25/50 with 5000.
    game.small_blind = count_or(play.value("small_blind", Json()), 5);
    game.big_blind = count_or(play.value("big_blind", Json()), 2 * game.small_blind);
    game.stack = count_or(play.value("stack", Json()), 100 * game.big_blind);
    const Json tournament = play.value("tournament", Json());
    if (tournament.is_object()) {
        game.tournament =
            DemoTournament{tournament.value("id", ""), tournament.value("name", ""), tournament.value("buy_in", "")};
    }
    return game;
}

// Tables bound to a real window (no fixed handle); fields the scenario leaves odd get plain defaults. Playing, a
// table carries the title of its client's form, under which the service finds the table of its hands.
std::vector<DemoTable> read_tables(const Json& scenario, bool playing) {
    std::vector<DemoTable> tables;
    for (const Json& table : scenario.value("tables", Json::array())) {
        const Json window = table.value("window", Json::object());
        // The mere presence of a handle skips the table, whatever its value. A title that is not a
        // string skips it too, so the read below cannot throw.
        if (window.contains("handle") || !window.value("title", Json()).is_string()) continue;
        DemoTable demo;
        demo.room = table.value("room", "");
        demo.title = window.at("title").get<std::string>();
        demo.left = integer_or(window.value("left", Json()), 0);
        demo.top = integer_or(window.value("top", Json()), 0);
        demo.width = integer_or(window.value("width", Json()), 800);
        demo.height = integer_or(window.value("height", Json()), 560);
        // Capacity is settled before the hero's seat, whose upper bound it is: a capacity of 1
        // becomes 2, and a hero seat of 9 then becomes 2.
        demo.capacity = std::clamp(integer_or(table.value("seat_capacity", Json()), 6), 2, 10);
        demo.hero_seat = std::clamp(integer_or(table.value("hero_seat", Json()), 1), 1, demo.capacity);
        for (const Json& player : table.value("players", Json::array())) {
            // A missing seat number becomes 0, which the range check drops along with seats beyond
            // the capacity.
            const int seat = integer_or(player.value("seat", Json()), 0);
            if (seat >= 1 && seat <= demo.capacity && player.value("name", Json()).is_string()) {
                demo.seats.push_back({seat, player.at("name").get<std::string>()});
            }
        }
        // Must follow the seats, capacity and hero seat, which read_game copies from demo.
        demo.game = read_game(table, demo);
        const Json play = table.value("play", Json());
        if (playing && demo.game && play.value("title", Json()).is_string()) {
            demo.title = play.at("title").get<std::string>();
        }
        tables.push_back(std::move(demo));
    }
    return tables;
}

}  // namespace

Dealing::Dealing(std::filesystem::path folder, const std::vector<DemoTable>& tables) : folder_(std::move(folder)) {
    // One random draw seeds the first dealer and the following ones count up from it, so tables in
    // the same run shuffle from different seeds.
    auto seed = static_cast<std::uint32_t>(std::random_device{}());
    for (const DemoTable& table : tables) {
        if (table.game) dealers_.emplace_back(*table.game, seed++);
    }
    // Hand numbers start from the clock in milliseconds: a later run never deals a number again, since no run
    // deals a hand a millisecond.
    next_number_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
}

bool Dealing::deal_next() {
    // The counter only grows and the remainder picks the dealer: three dealers go 0, 1, 2, 0.
    // There must be at least one dealer, or this divides by zero.
    HandDealer& dealer = dealers_[next_table_++ % dealers_.size()];
    const DemoGame& game = dealer.game();
    const std::tm local = local_time(std::time(nullptr));
    char played_at[32];
    char day[16];
    // The header's time and the file's day come from one clock reading, so a hand dealt around
    // midnight lands in the file of the day it shows.
    std::strftime(played_at, sizeof played_at, "%Y/%m/%d %H:%M:%S", &local);
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    const std::string text = dealer.deal(next_number_++, played_at);
    std::string table = game.table_name;
    // A slash would be taken for a folder in the path. Only this copy changes; the hand's text
    // keeps the table's name as it is.
    std::replace(table.begin(), table.end(), '/', '-');
    const std::filesystem::path room = folder_ / game.room;
    // On 14 December 2026 a table Vega gives "HH20261214 Vega.txt" in the first form and
    // "20261214_Vega_real_holdem_no-limit.txt" in the other.
    const std::string name = game.room == "pokerstars" ? "HH" + std::string(day) + " " + table + ".txt"
                                                       : std::string(day) + "_" + table + "_real_holdem_no-limit.txt";
    const std::filesystem::path file = room / path_of_utf8(name);
    std::error_code error;
    // The error is not read here: without the folder the file fails to open, and the stream check
    // below reports it.
    std::filesystem::create_directories(room, error);
    // Append keeps the earlier hands, and binary stops Windows from turning each newline into two
    // characters.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
    // Flushing before the check brings out write errors that buffering would hide until the stream
    // closes.
    out.flush();
    if (!out) {
        std::cerr << "velarin-demo-tables: cannot write " << utf8_of(file) << "\n";
        return false;
    }
    return true;
}

std::variant<DemoRun, DemoRefusal> prepare_demo(const std::vector<std::filesystem::path>& arguments) {
    if (arguments.empty() || arguments.size() > 2) {
        return DemoRefusal{"usage: velarin-demo-tables <scenario.json> [<hands folder>]", 2};
    }
    std::ifstream file(arguments[0]);
    std::stringstream content;
    content << file.rdbuf();
    // With exceptions off, bad JSON comes back as a discarded value. A file that cannot be opened
    // is caught by its own stream state.
    const Json scenario = Json::parse(content.str(), nullptr, false);
    if (!file || scenario.is_discarded()) {
        return DemoRefusal{"velarin-demo-tables: cannot read the scenario " + utf8_of(arguments[0])};
    }
    DemoRun run;
    const bool playing = arguments.size() == 2;
    run.tables = read_tables(scenario, playing);
    if (run.tables.empty()) return DemoRefusal{"velarin-demo-tables: the scenario has no table bound to a real window"};
    if (playing) {
        // The windows alone need no game, but a hands folder does: Dealing would otherwise have no
        // dealer to pick.
        if (std::none_of(run.tables.begin(), run.tables.end(), [](const DemoTable& t) { return t.game.has_value(); })) {
            return DemoRefusal{"velarin-demo-tables: no table of the scenario says how it plays"};
        }
        run.folder = arguments[1];
    }
    return run;
}

// Sizes follow the window given here, not the one stored in the table, so a resized window can be
// drawn again. At 800 by 560 the felt's half axes are 288 and 168.
TablePicture picture_of(const DemoTable& table, double width, double height) {
    TablePicture picture;
    picture.background = {0.07, 0.08, 0.1};
    picture.rail = {0.35, 0.22, 0.12};
    picture.felt = table.room == "pokerstars" ? Colour{0.1, 0.35, 0.2} : Colour{0.45, 0.1, 0.12};
    picture.label = {0.12, 0.14, 0.18};
    picture.hero_label = {0.85, 0.65, 0.2};
    picture.label_text = {0.95, 0.95, 0.95};
    picture.centre = {width / 2, height / 2};
    picture.felt_half_width = width * 0.36;
    picture.felt_half_height = height * 0.30;
    for (int seat = 1; seat <= table.capacity; ++seat) {
        // Every seat up to the capacity gets a label; the free-seat text stands unless a player
        // sits there.
        std::string name = "Siège " + std::to_string(seat);
        for (const DemoSeat& taken : table.seats) {
            if (taken.seat == seat) name = taken.name;
        }
        picture.seats.push_back(
            {seat_position(seat, table.capacity, table.hero_seat, width, height), name, seat == table.hero_seat});
    }
    return picture;
}

}  // namespace velarin
