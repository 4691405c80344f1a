// velarin-demo-tables <scenario.json> [<hands folder>]: opens the scenario's poker tables as real windows (title,
// position, size, a table with its seats), so the tracking service can match them and overlays have owners. With a
// folder it also plays: a hand at one table after the other, each written as the room's client writes its hand
// histories, into <folder>/pokerstars/ and <folder>/winamax/. GTK draws the windows here.
#include <gtk/gtk.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "demo_tables.hpp"

namespace {

using velarin::Colour;

void set_colour(cairo_t* cr, const Colour& colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

void rounded_label(cairo_t* cr, const velarin::TablePicture& picture, const velarin::SeatLabel& seat) {
    constexpr double pi = std::numbers::pi;
    cairo_text_extents_t extents;
    cairo_set_font_size(cr, 12);
    cairo_text_extents(cr, seat.text.c_str(), &extents);
    const double x = seat.centre.x, y = seat.centre.y;
    const double w = std::max(70.0, extents.width + 16), h = 24;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x - w / 2 + 6, y - h / 2 + 6, 6, pi, 1.5 * pi);
    cairo_arc(cr, x + w / 2 - 6, y - h / 2 + 6, 6, 1.5 * pi, 2 * pi);
    cairo_arc(cr, x + w / 2 - 6, y + h / 2 - 6, 6, 0, 0.5 * pi);
    cairo_arc(cr, x - w / 2 + 6, y + h / 2 - 6, 6, 0.5 * pi, pi);
    cairo_close_path(cr);
    set_colour(cr, seat.hero ? picture.hero_label : picture.label);
    cairo_fill(cr);
    set_colour(cr, picture.label_text);
    cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing, y + 4);
    cairo_show_text(cr, seat.text.c_str());
}

gboolean draw_table(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const auto& table = *static_cast<const velarin::DemoTable*>(data);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    const velarin::TablePicture picture = velarin::picture_of(table, width, height);
    set_colour(cr, picture.background);
    cairo_paint(cr);
    // The felt: an oval with a rail.
    cairo_save(cr);
    cairo_translate(cr, picture.centre.x, picture.centre.y);
    cairo_scale(cr, picture.felt_half_width, picture.felt_half_height);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    set_colour(cr, picture.rail);
    cairo_set_line_width(cr, picture.rail_width);
    cairo_stroke_preserve(cr);
    set_colour(cr, picture.felt);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_set_font_size(cr, 14);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, table.title.c_str(), &extents);
    cairo_move_to(cr, picture.centre.x - extents.width / 2, picture.centre.y);
    cairo_show_text(cr, table.title.c_str());
    for (const velarin::SeatLabel& seat : picture.seats) rounded_label(cr, picture, seat);
    return FALSE;
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    auto prepared = velarin::prepare_demo(std::vector<std::filesystem::path>(argv + 1, argv + argc));
    if (const auto* refusal = std::get_if<velarin::DemoRefusal>(&prepared)) {
        std::cerr << refusal->text << "\n";
        return refusal->code;
    }
    static velarin::DemoRun run = std::get<velarin::DemoRun>(std::move(prepared));
    static int open_windows = 0;
    for (const velarin::DemoTable& table : run.tables) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), table.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), table.width, table.height);
        gtk_window_move(GTK_WINDOW(window), table.left, table.top);
        GtkWidget* area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(draw_table), const_cast<velarin::DemoTable*>(&table));
        gtk_container_add(GTK_CONTAINER(window), area);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                             if (--open_windows == 0) gtk_main_quit();
                         }),
                         nullptr);
        gtk_widget_show_all(window);
        ++open_windows;
    }
    static std::unique_ptr<velarin::Dealing> dealing;
    if (run.folder) {
        dealing = std::make_unique<velarin::Dealing>(*run.folder, run.tables);
        g_timeout_add(
            velarin::kHandEveryMs, +[](gpointer) -> gboolean { return dealing->deal_next() ? TRUE : FALSE; }, nullptr);
    }
    gtk_main();
    return 0;
}
