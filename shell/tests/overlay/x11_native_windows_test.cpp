// The X11 adapter against a real X server with a window manager (run through scripts/with-display.sh).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hit_region.hpp"
#include "owner_check.hpp"
#include "x11_native_windows.hpp"

namespace velarin {
namespace {

// Drives the native window adapter on a live X server: the fixture creates windows on its own
// connection, changes them there, and checks what the adapter, opened separately, reports or does.
// A change is pushed out with XSync before the adapter is asked, since requests on two connections
// have no order between them. Whatever depends on the window manager happens later still, so those
// checks poll through this helper, every 50 ms for up to 20 s. The fixture records its windows in
// one list, which the cleanup after each test works from.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

// The test's own connection stands for the other programs on the desktop (the poker client, the shell).
class X11Desktop : public ::testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown, which is
    // why TearDown checks display_ before using it.
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "needs an X display";
        auto opened = open_x11_native_windows();
        ASSERT_TRUE(opened.ok()) << opened.error();
        native_ = std::move(opened.value());
    }

    void TearDown() override {
        if (display_) {
            // The list must hold only windows that still exist: destroying one twice raises a
            // BadWindow error. Tests that destroy a window early go through destroy(), which takes
            // it off the list.
            for (Window window : created_) XDestroyWindow(display_, window);
            XCloseDisplay(display_);
        }
    }

    // Returns a window that the adapter already sees as visible, or, with map false, one that was
    // never shown. The position is only a request to the window manager, so tests that need exact
    // points measure them with screen_origin().
    Window make_window(int x, int y, int width, int height, bool map = true) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        const Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        // Keep the window manager from moving it, so screen positions are known.
        XSizeHints hints{};
        // USPosition marks the position as chosen by the user, which window managers respect more
        // than one the program merely suggests.
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display_, window, &hints);
        created_.push_back(window);
        if (map) {
            // A window manager that is still starting up may drop a map request: ask again until it is shown.
            EXPECT_TRUE(eventually([&] {
                XMapWindow(display_, window);
                // The map request has to reach the server before the adapter asks about the window
                // on another connection. Mapping a window that is already mapped does nothing, so
                // repeating it is harmless.
                XSync(display_, False);
                return native_->is_visible(static_cast<NativeHandle>(window));
            }));
        }
        return window;
    }

    void destroy(Window window) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
        std::erase(created_, window);
    }

    void set_utf8_name(Window window, const std::string& name) {
        // Format 8 counts the length in bytes, so name.size() is right for UTF-8 text with
        // characters of several bytes.
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
        XSync(display_, False);
    }

    // Reads the shape back from the server rather than from the adapter, so the tests compare what
    // was really applied.
    std::vector<XRectangle> shape_of(Window window, int kind) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, window, kind, &count, &ordering);
        std::vector<XRectangle> out(rects, rects + count);
        if (rects) XFree(rects);
        return out;
    }

    // Top-left corner of the window's inside on the screen.
    Point screen_origin(Window window) {
        int x = 0, y = 0;
        Window child = None;
        // Translating (0, 0) to the root also works when the window manager has put the window
        // inside a frame; the window's own x and y would then be relative to that frame.
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    void warp(Point point) {
        // With no source window and the root as destination, the coordinates are absolute screen
        // positions.
        XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, point.x, point.y);
        XSync(display_, False);
    }

    // The window under a point may be nested inside another one, so the result is lifted to its
    // top level before tests compare it. 0 means no window is there.
    NativeHandle top_level_at(Point point) {
        const NativeHandle under = native_->window_from_point(point);
        return under == 0 ? 0 : native_->root_ancestor(under);
    }

    Display* display_ = nullptr;
    std::unique_ptr<NativeWindows> native_;
    std::vector<Window> created_;
};

TEST_F(X11Desktop, WindowStates) {
    const Window shown = make_window(10, 10, 100, 80);
    const Window unmapped = make_window(10, 10, 100, 80, false);
    const Window gone = make_window(10, 10, 100, 80, false);
    destroy(gone);

    EXPECT_TRUE(native_->is_window(shown));
    EXPECT_TRUE(native_->is_window(unmapped));
    EXPECT_FALSE(native_->is_visible(unmapped));
    EXPECT_FALSE(native_->is_window(gone));
    EXPECT_FALSE(native_->is_visible(gone));
    // A handle past the XID range would be cut to 32 bits on the wire and name the window shown.
    EXPECT_FALSE(native_->is_window((NativeHandle{1} << 32) + static_cast<NativeHandle>(shown)));

    EXPECT_FALSE(native_->is_iconic(shown));
    XIconifyWindow(display_, shown, DefaultScreen(display_));
    XSync(display_, False);
    EXPECT_TRUE(eventually([&] { return native_->is_iconic(shown); }));
    // The window manager marks the window iconic before it unmaps it.
    EXPECT_TRUE(eventually([&] { return !native_->is_visible(shown); }));
}

TEST_F(X11Desktop, TitlesAsUtf8) {
    struct Case {
        std::string name;
        std::function<void(Window)> set_title;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"_NET_WM_NAME with a non-BMP character", [&](Window w) { set_utf8_name(w, "Table \U0001F0A1 Étoile"); },
         "Table \U0001F0A1 Étoile"},
        {"WM_NAME in Latin-1 only",
         [&](Window w) {
             // XStoreName stores the bytes as they are, so \xe9 is é in Latin-1. The adapter has
             // to turn that single byte into the two bytes of é in UTF-8.
             XStoreName(display_, w, "Caf\xe9");
             XSync(display_, False);
         },
         "Café"},
        {"_NET_WM_NAME wins over WM_NAME",
         [&](Window w) {
             XStoreName(display_, w, "old");
             set_utf8_name(w, "new");
         },
         "new"},
        {"no title", [](Window) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = make_window(0, 0, 10, 10, false);
        c.set_title(window);
        EXPECT_EQ(native_->window_text(window), c.expected);
    }
}

TEST_F(X11Desktop, OwnerCheckOverRealWindows) {
    const Window table = make_window(20, 20, 200, 150);
    set_utf8_name(table, "NL Hold'em — Étoile");
    const Window long_title = make_window(20, 20, 200, 150);
    set_utf8_name(long_title, std::string(1500, 'x'));

    EXPECT_TRUE(check_owner_window(*native_, table, "NL Hold'em — Étoile").ok());
    // The expected title has one trailing space more than the real one: the comparison is exact
    // and nothing is trimmed.
    EXPECT_EQ(check_owner_window(*native_, table, "NL Hold'em — Étoile ").error(), "La fenêtre de table a changé");
    // X11 has no title buffer to cut a long title (the 1023-unit cut is Win32's)
    EXPECT_TRUE(check_owner_window(*native_, long_title, std::string(1500, 'x')).ok());
    // The first 1023 characters of the real title are not enough to match; a prefix counts as
    // another title.
    EXPECT_EQ(check_owner_window(*native_, long_title, std::string(1023, 'x')).error(), "La fenêtre de table a changé");

    XIconifyWindow(display_, table, DefaultScreen(display_));
    XSync(display_, False);
    // XSync only gets the request to the server. The window manager minimises the window in its
    // own time, and the next check is meaningless before that.
    ASSERT_TRUE(eventually([&] { return native_->is_iconic(table); }));
    // The title still matches here, so the error can only come from the window's state.
    EXPECT_EQ(check_owner_window(*native_, table, "NL Hold'em — Étoile").error(),
              "La fenêtre de table n'est plus visible");
}

TEST_F(X11Desktop, RegionBecomesBoundingAndInputShape) {
    const Window overlay = make_window(50, 50, 300, 200);
    struct Case {
        std::string name;
        std::vector<HitRect> rects;
        int drawn_pixels;  // area of the bounding shape
        int input_pixels;  // area of the input shape
    };
    // Areas in pixels. The overlapping pair covers x 0 to 30 over 10 rows, so 300 and not 400. The
    // rectangle from x = -10 keeps 10 of its 20 columns over 5 rows, so 50. The rounded one is 20
    // x 12 = 240, less 5 pixels at each of 4 corners, so 220 drawn, while clicks keep all 240.
    const std::vector<Case> cases = {
        {"empty", {}, 0, 0},
        {"overlapping union", {{0, 0, 20, 10}, {10, 0, 20, 10}}, 300, 300},
        {"cut at the window's left edge", {{-10, 0, 20, 5}}, 50, 50},
        {"far right edge stays far right", {{2147483647 - 20, 0, 10, 10}}, 0, 0},
        // rows cut by 3, 1 and 1 pixels at each end of each corner
        {"rounded corners drawn, square ones clicked", {{0, 0, 20, 12, 5}}, 240 - 20, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(install_hit_region(*native_, overlay, c.rects).ok());
        for (const auto& [kind, pixels] : {std::pair{ShapeBounding, c.drawn_pixels}, {ShapeInput, c.input_pixels}}) {
            int area = 0;
            // The server returns rectangles that do not overlap, so their areas can be added. A
            // window with no shape set reports its full rectangle, 300 x 200 = 60000, so an area
            // of 0 proves that an empty shape was really installed.
            for (const XRectangle& r : shape_of(overlay, kind)) area += r.width * r.height;
            EXPECT_EQ(area, pixels) << (kind == ShapeBounding ? "bounding" : "input");
        }
    }
}

TEST_F(X11Desktop, ShapesEqualToTheLastOnesCostNoRequest) {
    const Window overlay = make_window(50, 50, 300, 200);
    int shape_events = 0, shape_errors = 0;
    // The server assigns the extension's event numbers at run time, so ShapeNotify has to be added
    // to the base returned here.
    ASSERT_TRUE(XShapeQueryExtension(display_, &shape_events, &shape_errors));
    XShapeSelectInput(display_, overlay, ShapeNotifyMask);
    // The selection must be in force before the first step, or its events would be missed.
    XSync(display_, False);
    // The server tells every shape request, changed or not, to the clients that asked.
    const auto shape_requests = [&] {
        // Brings in the events the server has already sent. Counting also takes them off the
        // queue, so each step sees only its own.
        XSync(display_, False);
        int count = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(display_, overlay, shape_events + ShapeNotify, &event)) ++count;
        return count;
    };
    const std::vector<HitRect> markers = {{0, 0, 20, 12, 5}, {30, 0, 16, 16}};
    const std::vector<HitRect> panel = {{0, 0, 200, 100, 12}};
    struct Step {
        std::string name;
        std::vector<HitRect> rects;
        int requests;  // bounding and input: two each time
    };
    // The order of the steps matters, as each count depends on the shapes the step before left
    // behind. A new radius alters only the drawn corners, yet both shapes are sent again.
    for (const Step& step : std::vector<Step>{{"first shapes", markers, 2},
                                              {"the same again", markers, 0},
                                              {"others", panel, 2},
                                              {"same rectangles, another radius", {{0, 0, 200, 100, 6}}, 2},
                                              {"the same again", {{0, 0, 200, 100, 6}}, 0},
                                              {"empty", {}, 2},
                                              // a new window may have the id of a gone one: empty always goes
                                              {"empty again", {}, 2}}) {
        ASSERT_TRUE(install_hit_region(*native_, overlay, step.rects).ok()) << step.name;
        EXPECT_EQ(shape_requests(), step.requests) << step.name;
    }
}

TEST_F(X11Desktop, RegionOnAVanishedWindowFailsAndKeepsTheRegionsWithTheCaller) {
    const Window gone = make_window(0, 0, 10, 10, false);
    destroy(gone);
    // Created directly rather than through install_hit_region, so the test holds the handles and
    // can check who owns them after a failure.
    const RegionHandle drawn = native_->create_rect_region(0, 0, 5, 5);
    const RegionHandle input = native_->create_rect_region(0, 0, 5, 5);
    ASSERT_NE(drawn, 0u);
    ASSERT_NE(input, 0u);
    EXPECT_FALSE(native_->set_window_regions(gone, drawn, input));
    native_->delete_region(drawn);  // still ours; a double free here would abort the test
    native_->delete_region(input);
    // Even an empty region is reported as a failure on a window that is gone.
    EXPECT_EQ(install_hit_region(*native_, gone, {}).error(), "Impossible d'appliquer la région native");
}

TEST_F(X11Desktop, WindowAtPointHonoursTheShape) {
    const Window table = make_window(100, 100, 400, 300);
    const Window overlay = make_window(100, 100, 400, 300);
    // The transient hint is what the adapter is expected to report as the owner; a window without
    // one has owner 0.
    XSetTransientForHint(display_, overlay, table);
    XRaiseWindow(display_, overlay);
    XSync(display_, False);
    // Only x 10 to 60 and y 10 to 50 of the overlay remain. Both windows have the same size and
    // place, so any other point should fall through to the table.
    ASSERT_TRUE(install_hit_region(*native_, overlay, std::vector<HitRect>{{10, 10, 50, 40}}).ok());
    EXPECT_EQ(native_->owner(overlay), static_cast<NativeHandle>(table));
    EXPECT_EQ(native_->owner(table), 0);

    // Measured after mapping, because a frame may have shifted the window's inside from the
    // requested 100, 100.
    const Point origin = screen_origin(overlay);
    const Point inside{origin.x + 20, origin.y + 20};
    const Point outside{origin.x + 200, origin.y + 200};
    // Both passes ask about the same two points: first with the pointer moved onto each, then with
    // it parked at 0, 0. The answers must not depend on where the pointer is.
    for (const bool through_pointer : {true, false}) {
        SCOPED_TRACE(through_pointer ? "pointer descent" : "stacking walk");
        warp(through_pointer ? inside : Point{0, 0});
        ASSERT_TRUE(eventually([&] { return top_level_at(inside) == static_cast<NativeHandle>(overlay); }));
        if (through_pointer) warp(outside);  // else the pointer stays away from both points
        // The window manager copies the new shape to its frame a moment later.
        EXPECT_TRUE(eventually([&] { return top_level_at(outside) == static_cast<NativeHandle>(table); }));
        if (!through_pointer) continue;
        const auto cursor = native_->cursor_position();
        ASSERT_TRUE(cursor.has_value());
        EXPECT_EQ(cursor->x, outside.x);
        EXPECT_EQ(cursor->y, outside.y);
    }
    warp({0, 0});
    // No test window covers the screen's corner at this point, and the bare desktop has to come
    // out as 0.
    EXPECT_EQ(native_->root_ancestor(native_->window_from_point({0, 0})), 0);

    // The title bar the window manager draws belongs to the window it frames.
    const Window decorated = make_window(700, 200, 200, 100);
    const Point corner = screen_origin(decorated);
    ASSERT_GT(corner.y, 0);
    EXPECT_TRUE(eventually([&] {
        // Three pixels above the window's inside lies its frame, yet the handle expected is the
        // program's window, not the frame's.
        return top_level_at({corner.x + 20, corner.y - 3}) == static_cast<NativeHandle>(decorated);
    }));
}

TEST_F(X11Desktop, CallsFromTheLoopAndExecutorThreadsAtOnce) {
    const Window table_window = make_window(0, 0, 200, 200);
    set_utf8_name(table_window, "Table");
    const auto table = static_cast<NativeHandle>(table_window);
    const auto overlay = static_cast<NativeHandle>(make_window(0, 0, 200, 200));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads are starting. Threads 0
        // and 2 check the owner and threads 1 and 3 install regions, 300 times each, all through
        // the one adapter; none of them touches display_.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (t % 2 == 0) {
                    if (!check_owner_window(*native_, table, "Table").ok()) ++wrong;
                } else if (!install_hit_region(*native_, overlay, std::vector<HitRect>{{i % 50, 0, 10, 10}}).ok()) {
                    ++wrong;
                }
            }
        });
    }
    // The threads use this test's locals by reference, so they must end before the count is read
    // and the locals go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(X11Desktop, ForegroundGoesThroughTheWindowManager) {
    const Window first = make_window(0, 0, 100, 100);
    const Window second = make_window(200, 0, 100, 100);
    ASSERT_TRUE(native_->set_foreground(first));
    // A true result from set_foreground does not mean the switch is done: the window manager acts
    // on it later. The second window then shows that the answer follows a change.
    EXPECT_TRUE(eventually([&] { return native_->foreground_window() == static_cast<NativeHandle>(first); }));
    ASSERT_TRUE(native_->set_foreground(second));
    EXPECT_TRUE(eventually([&] { return native_->foreground_window() == static_cast<NativeHandle>(second); }));
}

TEST_F(X11Desktop, AnOverlayHoldingTheKeyboardIsTheForegroundUntilItHandsItBack) {
    const Window table = make_window(0, 0, 300, 200);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from managing or framing this window. make_window
    // cannot set it, so the window is created here and added to the cleanup list by hand.
    attributes.override_redirect = True;
    const Window overlay = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    created_.push_back(overlay);
    XMapWindow(display_, overlay);
    // Asks the server where the keyboard really is, independently of the adapter and of what the
    // window manager believes.
    const auto keyboard_on = [&](Window window) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == window;
    };
    ASSERT_TRUE(native_->set_foreground(table));
    // the window manager done giving the table the keyboard, so that it does not take it back afterwards
    ASSERT_TRUE(eventually(
        [&] { return keyboard_on(table) && native_->foreground_window() == static_cast<NativeHandle>(table); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // as the shell gives a note's overlay the keyboard: the window manager is not asked and does not know
    XSetInputFocus(display_, overlay, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    // No polling is needed, as no window manager is involved and the focus change has been synced.
    // The adapter has to go by the real keyboard focus here.
    EXPECT_EQ(native_->foreground_window(), static_cast<NativeHandle>(overlay));

    // the window manager still takes the table for the active window, yet the keyboard goes back to it
    ASSERT_TRUE(native_->set_foreground(table));
    // Both conditions are needed: the foreground answer alone would not show that the keyboard
    // itself has left the overlay.
    EXPECT_TRUE(eventually(
        [&] { return keyboard_on(table) && native_->foreground_window() == static_cast<NativeHandle>(table); }));
}

}  // namespace
}  // namespace velarin
