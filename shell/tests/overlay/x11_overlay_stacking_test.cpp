// The overlays' place in the stacking order, against a real X server and window manager (run through
// scripts/with-display.sh, with each window manager it knows).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x11_overlay_stacking.hpp"

namespace velarin {
namespace {

NativeHandle handle(Window window) { return static_cast<NativeHandle>(window); }

// The test's own connection stands for the poker client and every other program on the desktop; the stacking
// has its own, as in the shell.
class OverlayStacking : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "needs an X display";
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        auto opened = open_x11_overlay_stacking();
        ASSERT_TRUE(opened.ok()) << opened.error();
        stacking_ = std::move(opened.value());
    }

    void TearDown() override {
        stacking_.reset();
        if (display_) {
            for (Window window : created_) XDestroyWindow(display_, window);
            XCloseDisplay(display_);
        }
    }

    // Runs the stacking's event handling, as the shell's loop does, until the condition holds.
    bool settles(const std::function<bool()>& condition,
                 std::chrono::steady_clock::duration limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            XSync(display_, False);
            stacking_->handle_events();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }

    // Lets the window manager and the stacking finish whatever they do after an action.
    void quiet() {
        for (int i = 0; i < 10; ++i) {
            XSync(display_, False);
            stacking_->handle_events();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    // A window the window manager manages, where the test asks it to be.
    Window make_table(int x, int y, int width, int height) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
        const Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display_, window, &hints);
        created_.push_back(window);
        // A window manager that is still starting up may drop a map request: ask again until it is shown.
        EXPECT_TRUE(settles([&] {
            XMapWindow(display_, window);
            return viewable(window) && top_level_of(window) != window;
        })) << "a managed window gets its frame";
        return window;
    }

    // An overlay as the shell makes it: override-redirect, over its table's client area, owned by its table, then
    // followed.
    Window make_overlay(Window table, bool shown = true) {
        XWindowAttributes client{};
        XGetWindowAttributes(display_, table, &client);
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(display_, table, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        const Window overlay = XCreateWindow(display_, DefaultRootWindow(display_), x, y, client.width, client.height,
                                             0, CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect | CWBackPixel, &attributes);
        XSetTransientForHint(display_, overlay, table);
        XSync(display_, False);
        created_.push_back(overlay);
        stacking_->follow(handle(overlay), handle(table));
        if (shown) {
            XMapWindow(display_, overlay);  // as the toolkit maps it, on its own connection
            XSync(display_, False);
            stacking_->set_wanted_shown(handle(overlay), true);
        }
        return overlay;
    }

    void destroy(Window window) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
        std::erase(created_, window);
    }

    bool viewable(Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // Out of the user's sight: unmapped, or minimised by a window manager that keeps it mapped (mutter).
    bool hidden(Window window) {
        if (!viewable(window)) return true;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool iconic = XGetWindowProperty(display_, window, atom("WM_STATE"), 0, 1, False, atom("WM_STATE"),
                                               &type, &format, &count, &remaining, &data) == Success &&
                            data && format == 32 && count == 1 &&
                            *reinterpret_cast<const long*>(data) == IconicState;
        if (data) XFree(data);
        return iconic;
    }

    Window top_level_of(Window window) {
        for (Window current = window;;) {
            Window root = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return None;
            if (children) XFree(children);
            if (parent == root || parent == None) return current;
            current = parent;
        }
    }

    std::vector<Window> stacking_order() {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        std::vector<Window> order(children, children + count);
        if (children) XFree(children);
        return order;
    }

    long stacking_index(Window window) {
        const std::vector<Window> order = stacking_order();
        const auto found = std::find(order.begin(), order.end(), top_level_of(window));
        return found == order.end() ? -1 : found - order.begin();
    }

    bool directly_above(Window overlay, Window table) {
        const long table_at = stacking_index(table);
        return table_at >= 0 && stacking_index(overlay) == table_at + 1;
    }

    bool above(Window upper, Window lower) { return stacking_index(upper) > stacking_index(lower); }

    // mutter keeps every override-redirect window above all the windows it manages: there an overlay cannot go
    // under a window that covers its table, and is hidden while one does instead.
    bool wm_keeps_override_redirect_on_top() {
        const std::vector<Window> check = root_window_list("_NET_SUPPORTING_WM_CHECK");
        if (check.empty()) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, check.front(), atom("_NET_WM_NAME"), 0, 256, False, atom("UTF8_STRING"),
                               &type, &format, &count, &remaining, &data) == Success &&
            data && format == 8) {
            name.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data) XFree(data);
        return name == "Mutter" || name == "GNOME Shell";
    }

    // Where the overlay belongs while `cover` (None: nothing) overlaps its table: directly above its table, or
    // where the window manager keeps override-redirect windows on top, hidden while the cover lies above the table
    // and otherwise shown above it.
    bool in_place(Window overlay, Window table, Window cover = None) {
        if (!wm_keeps_override_redirect_on_top()) return viewable(overlay) && directly_above(overlay, table);
        if (cover != None && above(cover, table)) return !viewable(overlay);
        return viewable(overlay) && above(overlay, table);
    }

    // Never drawn over the window that covers its table.
    bool never_over(Window cover, Window overlay) { return !viewable(overlay) || above(cover, overlay); }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    void send_to_window_manager(Window window, const char* message, long first, long second = 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(message);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display_, False);
    }

    void activate(Window window) { send_to_window_manager(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }

    std::vector<Window> root_window_list(const char* property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<Window> windows;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), atom(property), 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &remaining, &data) == Success &&
            data && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            windows.assign(items, items + count);
        }
        if (data) XFree(data);
        return windows;
    }

    Display* display_ = nullptr;
    std::unique_ptr<X11OverlayStacking> stacking_;
    std::vector<Window> created_;
};

TEST_F(OverlayStacking, StaysDirectlyAboveItsTableAndBelowWhatCoversIt) {
    const Window table = make_table(100, 100, 400, 300);
    const Window cover = make_table(250, 200, 400, 300);
    const Window overlay = make_overlay(table);
    ASSERT_TRUE(settles([&] { return in_place(overlay, table, cover); }));
    EXPECT_TRUE(never_over(cover, overlay)) << "shown under the window that covers its table";

    struct Step {
        std::string name;
        std::function<void()> act;
        // whether the table then lies above the cover; unset where a window manager may refuse the request
        std::optional<bool> table_on_top;
    };
    const std::vector<Step> steps = {
        {"the table activated", [&] { activate(table); }, true},
        {"the covering window activated", [&] { activate(cover); }, false},
        {"the table raised by its program", [&] { XRaiseWindow(display_, table); }, std::nullopt},
        {"the covering window raised by its program", [&] { XRaiseWindow(display_, cover); }, std::nullopt},
        {"the table activated again", [&] { activate(table); }, true},
        {"a new window shown", [&] { make_table(600, 600, 200, 200); }, true},
        {"the table moved", [&] { XMoveWindow(display_, table, 120, 110); }, true},
        {"the covering window activated again", [&] { activate(cover); }, false},
    };
    // A tiling window manager lays its windows side by side, and activating one need not restack it.
    const char* window_manager = std::getenv("VELARIN_WINDOW_MANAGER");
    const bool tiling = window_manager && std::string(window_manager) == "i3-tiled";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::optional<bool> table_on_top = tiling ? std::nullopt : step.table_on_top;
        step.act();
        XSync(display_, False);
        EXPECT_TRUE(settles([&] {
            return (!table_on_top || above(table, cover) == *table_on_top) && in_place(overlay, table, cover);
        }));
        quiet();
        EXPECT_TRUE(in_place(overlay, table, cover));
        if (table_on_top) {
            EXPECT_EQ(above(table, cover), *table_on_top) << "the stacking never raises the table";
        }
    }
}

TEST_F(OverlayStacking, ARecreatedOverlayGoesUnderWhatCoversItsTable) {
    const Window table = make_table(100, 100, 400, 300);
    const Window cover = make_table(250, 200, 400, 300);
    // The user works in the covering window: which of two new windows ends on top is the window manager's choice.
    activate(cover);
    settles([&] { return above(cover, table); });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Window overlay = make_overlay(table);
        EXPECT_TRUE(settles([&] { return in_place(overlay, table, cover); }));
        quiet();
        EXPECT_TRUE(in_place(overlay, table, cover));
        EXPECT_TRUE(never_over(cover, overlay));
        EXPECT_TRUE(above(cover, table)) << "the stacking never raises the table";
        stacking_->forget(handle(overlay));
        destroy(overlay);
    }
}

TEST_F(OverlayStacking, ShownOnlyWhileWantedAndWhileItsTableIsShown) {
    const Window table = make_table(100, 100, 400, 300);
    const Window overlay = make_overlay(table, false);
    quiet();
    EXPECT_FALSE(viewable(overlay)) << "not shown before the shell shows it";

    stacking_->set_wanted_shown(handle(overlay), true);
    ASSERT_TRUE(settles([&] { return in_place(overlay, table); }));

    struct Hiding {
        std::string name;
        std::function<void()> hide, show;
    };
    const std::vector<Hiding> hidings = {
        {"withdrawn by its program", [&] { XUnmapWindow(display_, table); }, [&] { XMapWindow(display_, table); }},
        {"minimised", [&] { XIconifyWindow(display_, table, DefaultScreen(display_)); }, [&] { activate(table); }},
    };
    for (const Hiding& hiding : hidings) {
        SCOPED_TRACE(hiding.name);
        hiding.hide();
        XSync(display_, False);
        if (!settles([&] { return hidden(table); }, std::chrono::seconds(2))) {
            EXPECT_EQ(hiding.name, "minimised") << "every window manager lets a program withdraw its window";
            continue;  // i3 has no minimised state
        }
        EXPECT_TRUE(settles([&] { return !viewable(overlay); })) << "hidden with its table";
        hiding.show();
        XSync(display_, False);
        EXPECT_TRUE(settles([&] { return in_place(overlay, table); })) << "back with it";
    }

    stacking_->set_wanted_shown(handle(overlay), false);
    EXPECT_TRUE(settles([&] { return !viewable(overlay); }));
    XRaiseWindow(display_, table);
    quiet();
    EXPECT_FALSE(viewable(overlay)) << "the table's events do not show a hidden overlay";

    stacking_->set_wanted_shown(handle(overlay), true);
    ASSERT_TRUE(settles([&] { return viewable(overlay); }));
    destroy(table);
    EXPECT_TRUE(settles([&] { return !viewable(overlay); })) << "gone with its table";
}

TEST_F(OverlayStacking, TwoOverlaysOfOneTableShareThePlaceAboveIt) {
    const Window table = make_table(100, 100, 400, 300);
    const Window cover = make_table(250, 200, 400, 300);
    const Window first = make_overlay(table);
    const Window second = make_overlay(table);
    ASSERT_TRUE(settles([&] {
        if (wm_keeps_override_redirect_on_top()) return in_place(first, table, cover) && in_place(second, table, cover);
        const long at = stacking_index(table);
        const long a = stacking_index(first), b = stacking_index(second);
        return viewable(first) && viewable(second) && std::min(a, b) == at + 1 && std::max(a, b) == at + 2;
    }));
    // They do not take turns pushing each other off: the events they cause die out.
    quiet();
    const std::vector<Window> settled = stacking_order();
    quiet();
    EXPECT_EQ(stacking_order(), settled);
    EXPECT_TRUE(never_over(cover, first) && never_over(cover, second));
}

TEST_F(OverlayStacking, NoWindowManagerListsOrActivatesAnOverlay) {
    const Window table = make_table(100, 100, 400, 300);
    const Window overlay = make_overlay(table);
    ASSERT_TRUE(settles([&] { return in_place(overlay, table); }));
    activate(overlay);
    quiet();
    for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW"}) {
        SCOPED_TRACE(list);
        const std::vector<Window> windows = root_window_list(list);
        EXPECT_EQ(std::count(windows.begin(), windows.end(), overlay), 0);
    }
    EXPECT_EQ(top_level_of(overlay), overlay) << "never framed";
    EXPECT_TRUE(in_place(overlay, table));
}

}  // namespace
}  // namespace velarin
