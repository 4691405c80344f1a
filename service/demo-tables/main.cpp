// velarin-demo-tables <scenario.json> [<hands folder>]: opens the scenario's poker tables as real windows (title,
// position, size, a table with its seats), so the tracking service can match them and overlays have owners. With a
// folder it also plays: a hand at one table after the other, each written as the room's client writes its hand
// histories, into <folder>/pokerstars/ and <folder>/winamax/.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hand_dealer.hpp"
#include "table_layout.hpp"

namespace {

using Json = nlohmann::json;

struct Seat {
    int number = 0;
    std::string name;
};

struct DemoTable {
    std::string room;
    std::string title;
    int left = 0, top = 0, width = 0, height = 0;
    int capacity = 6;
    int hero_seat = 1;
    std::vector<Seat> seats;
    std::optional<velarin::DemoGame> game;  // how the table plays, when the scenario says
    std::string playing_title;              // its title while it plays, of the room's client's form
};

int integer_or(const Json& value, int fallback) { return value.is_number_integer() ? value.get<int>() : fallback; }

std::int64_t count_or(const Json& value, std::int64_t fallback) {
    return value.is_number_integer() && value.get<std::int64_t>() > 0 ? value.get<std::int64_t>() : fallback;
}

// The table's "play": its name in the hands, blinds, stacks and tournament; none without two seated players.
std::optional<velarin::DemoGame> read_game(const Json& table, const DemoTable& demo) {
    const Json play = table.value("play", Json());
    if (!play.is_object() || !play.value("table_name", Json()).is_string() || demo.seats.size() < 2) {
        return std::nullopt;
    }
    velarin::DemoGame game;
    game.room = demo.room;
    game.table_name = play.at("table_name").get<std::string>();
    game.seat_capacity = demo.capacity;
    game.hero_seat = demo.hero_seat;
    for (const Seat& seat : demo.seats) game.seats.push_back({seat.number, seat.name});
    game.small_blind = count_or(play.value("small_blind", Json()), 5);
    game.big_blind = count_or(play.value("big_blind", Json()), 2 * game.small_blind);
    game.stack = count_or(play.value("stack", Json()), 100 * game.big_blind);
    const Json tournament = play.value("tournament", Json());
    if (tournament.is_object()) {
        game.tournament = velarin::DemoTournament{tournament.value("id", ""), tournament.value("name", ""),
                                                  tournament.value("buy_in", "")};
    }
    return game;
}

// Tables bound to a real window (no fixed handle); fields the scenario leaves odd get plain defaults.
std::vector<DemoTable> read_tables(const Json& scenario) {
    std::vector<DemoTable> tables;
    for (const Json& table : scenario.value("tables", Json::array())) {
        const Json window = table.value("window", Json::object());
        if (window.contains("handle") || !window.value("title", Json()).is_string()) continue;
        DemoTable demo;
        demo.room = table.value("room", "");
        demo.title = window.at("title").get<std::string>();
        demo.left = integer_or(window.value("left", Json()), 0);
        demo.top = integer_or(window.value("top", Json()), 0);
        demo.width = integer_or(window.value("width", Json()), 800);
        demo.height = integer_or(window.value("height", Json()), 560);
        demo.capacity = std::clamp(integer_or(table.value("seat_capacity", Json()), 6), 2, 10);
        demo.hero_seat = std::clamp(integer_or(table.value("hero_seat", Json()), 1), 1, demo.capacity);
        for (const Json& player : table.value("players", Json::array())) {
            const int seat = integer_or(player.value("seat", Json()), 0);
            if (seat >= 1 && seat <= demo.capacity && player.value("name", Json()).is_string()) {
                demo.seats.push_back({seat, player.at("name").get<std::string>()});
            }
        }
        demo.game = read_game(table, demo);
        const Json play = table.value("play", Json());
        if (demo.game && play.value("title", Json()).is_string())
            demo.playing_title = play.at("title").get<std::string>();
        tables.push_back(std::move(demo));
    }
    return tables;
}

void rounded_label(cairo_t* cr, double x, double y, const std::string& text, bool hero) {
    cairo_text_extents_t extents;
    cairo_set_font_size(cr, 12);
    cairo_text_extents(cr, text.c_str(), &extents);
    const double w = std::max(70.0, extents.width + 16), h = 24;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x - w / 2 + 6, y - h / 2 + 6, 6, M_PI, 1.5 * M_PI);
    cairo_arc(cr, x + w / 2 - 6, y - h / 2 + 6, 6, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, x + w / 2 - 6, y + h / 2 - 6, 6, 0, 0.5 * M_PI);
    cairo_arc(cr, x - w / 2 + 6, y + h / 2 - 6, 6, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
    if (hero) {
        cairo_set_source_rgb(cr, 0.85, 0.65, 0.2);
    } else {
        cairo_set_source_rgb(cr, 0.12, 0.14, 0.18);
    }
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing, y + 4);
    cairo_show_text(cr, text.c_str());
}

gboolean draw_table(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const auto& table = *static_cast<const DemoTable*>(data);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 0.07, 0.08, 0.1);
    cairo_paint(cr);
    // The felt: an oval with a rail.
    cairo_save(cr);
    cairo_translate(cr, width / 2, height / 2);
    cairo_scale(cr, width * 0.36, height * 0.30);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.35, 0.22, 0.12);
    cairo_set_line_width(cr, 14);
    cairo_stroke_preserve(cr);
    if (table.room == "pokerstars") {
        cairo_set_source_rgb(cr, 0.1, 0.35, 0.2);
    } else {
        cairo_set_source_rgb(cr, 0.45, 0.1, 0.12);
    }
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_set_font_size(cr, 14);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, table.title.c_str(), &extents);
    cairo_move_to(cr, width / 2 - extents.width / 2, height / 2);
    cairo_show_text(cr, table.title.c_str());
    for (int seat = 1; seat <= table.capacity; ++seat) {
        const velarin::Point at = velarin::seat_position(seat, table.capacity, table.hero_seat, width, height);
        std::string name = "Siège " + std::to_string(seat);
        for (const Seat& taken : table.seats) {
            if (taken.number == seat) name = taken.name;
        }
        rounded_label(cr, at.x, at.y, name, seat == table.hero_seat);
    }
    return FALSE;
}

// Deals at the tables in turn and appends each hand to its table's history file, whole, as the clients do.
class Dealing {
public:
    Dealing(std::filesystem::path folder, const std::vector<DemoTable>& tables) : folder_(std::move(folder)) {
        std::uint32_t seed = static_cast<std::uint32_t>(std::random_device{}());
        for (const DemoTable& table : tables) {
            if (table.game) dealers_.emplace_back(*table.game, seed++);
        }
        // Hand numbers start from the clock in milliseconds: a later run never deals a number again, since no run
        // deals a hand a millisecond.
        next_number_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    }

    bool empty() const { return dealers_.empty(); }

    bool deal_next() {
        velarin::HandDealer& dealer = dealers_[next_table_++ % dealers_.size()];
        const velarin::DemoGame& game = dealer.game();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char played_at[32];
        char day[16];
        std::strftime(played_at, sizeof played_at, "%Y/%m/%d %H:%M:%S", &local);
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        const std::string text = dealer.deal(next_number_++, played_at);
        std::string table = game.table_name;
        std::replace(table.begin(), table.end(), '/', '-');
        const std::filesystem::path room = folder_ / game.room;
        const std::string name = game.room == "pokerstars"
                                     ? "HH" + std::string(day) + " " + table + ".txt"
                                     : std::string(day) + "_" + table + "_real_holdem_no-limit.txt";
        std::error_code error;
        std::filesystem::create_directories(room, error);
        std::ofstream out(room / name, std::ios::binary | std::ios::app);
        out << text;
        out.flush();
        if (!out) {
            std::cerr << "velarin-demo-tables: cannot write " << (room / name).string() << "\n";
            return false;
        }
        return true;
    }

private:
    std::filesystem::path folder_;
    std::vector<velarin::HandDealer> dealers_;
    std::size_t next_table_ = 0;
    std::int64_t next_number_ = 0;
};

// One hand somewhere every this often: each of the seven tables plays one about every five seconds.
constexpr guint kHandEveryMs = 700;

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: velarin-demo-tables <scenario.json> [<hands folder>]\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream content;
    content << file.rdbuf();
    const Json scenario = Json::parse(content.str(), nullptr, false);
    if (!file || scenario.is_discarded()) {
        std::cerr << "velarin-demo-tables: cannot read the scenario " << argv[1] << "\n";
        return 1;
    }
    static std::vector<DemoTable> tables = read_tables(scenario);
    if (tables.empty()) {
        std::cerr << "velarin-demo-tables: the scenario has no table bound to a real window\n";
        return 1;
    }
    // Playing, the windows carry the clients' titles, under which the service finds the tables of the hands.
    if (argc == 3) {
        for (DemoTable& table : tables) {
            if (!table.playing_title.empty()) table.title = table.playing_title;
        }
    }
    static int open_windows = 0;
    for (const DemoTable& table : tables) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), table.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), table.width, table.height);
        gtk_window_move(GTK_WINDOW(window), table.left, table.top);
        GtkWidget* area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(draw_table), const_cast<DemoTable*>(&table));
        gtk_container_add(GTK_CONTAINER(window), area);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                             if (--open_windows == 0) gtk_main_quit();
                         }),
                         nullptr);
        gtk_widget_show_all(window);
        ++open_windows;
    }
    static std::unique_ptr<Dealing> dealing;
    if (argc == 3) {
        dealing = std::make_unique<Dealing>(argv[2], tables);
        if (dealing->empty()) {
            std::cerr << "velarin-demo-tables: no table of the scenario says how it plays\n";
            return 1;
        }
        g_timeout_add(
            kHandEveryMs, +[](gpointer) -> gboolean { return dealing->deal_next() ? TRUE : FALSE; }, nullptr);
    }
    gtk_main();
    return 0;
}
