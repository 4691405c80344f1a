// velarin-demo-tables <scenario.json>: opens the scenario's poker tables as real windows (title, position,
// size, a table with its seats), so the tracking-service stand-in can match them and overlays have owners.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
};

int integer_or(const Json& value, int fallback) { return value.is_number_integer() ? value.get<int>() : fallback; }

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

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        std::cerr << "usage: velarin-demo-tables <scenario.json>\n";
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
    gtk_main();
    return 0;
}
