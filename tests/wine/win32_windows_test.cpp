// The Win32 window functions against user32/gdi32 as Wine provides them, on overlays made by the Windows shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets.hpp"
#include "config.hpp"
#include "overlay_commands.hpp"
#include "fake_window_shell.hpp"
#include "hit_region.hpp"
#include "owner_check.hpp"
#include "win32_native_windows.hpp"
#include "win32_shell.hpp"
#include "win32_test_windows.hpp"

namespace velarin {
namespace {

using testing::handle_of;
using testing::hwnd;
using testing::pump;

// A stand-in for the poker client's table window.
class Win32Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        // The static runs the registration once per process. SetUp runs many times, and
        // registering the same name again would return false.
        static const bool registered = testing::register_table_class(L"VelarinTestTable");
        ASSERT_TRUE(registered);
        native_ = make_win32_native_windows();
        // The escapes spell the same title that OwnerCheck writes in UTF-8, so the comparison
        // crosses the UTF-16 to UTF-8 conversion.
        table_ =
            CreateWindowExW(0, L"VelarinTestTable", L"NL Hold'em \u2014 \u00c9toile", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            100, 100, 640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(table_, nullptr);
        pump(200);
    }

    void TearDown() override {
        // The shell goes first, while the table that owns its overlay still exists. IsWindow then
        // covers the tests that have already destroyed the table.
        shell_.reset();
        if (IsWindow(table_)) DestroyWindow(table_);
        pump(50);
    }

    // An overlay of the table as the shell makes it (no web view: no WebView2 runtime here).
    NativeHandle make_overlay() {
        auto config = parse_app_config(embedded_config_text());
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // handle, so failures are recorded with EXPECT.
        EXPECT_TRUE(config.ok());
        config_ = config.value();
        auto shell = Win32Shell::create(config_, embedded_assets());
        EXPECT_TRUE(shell.ok()) << shell.error();
        shell_ = std::move(shell.value());
        // The window starts hidden, and the table owns it. Windows keeps an owned window above its
        // owner, which the placement below relies on.
        WindowAttributes attributes{.label = "overlay-7",
                                    .url = "index.html?overlay=7",
                                    .title = "Velarin \u2014 T1",
                                    .owner = handle_of(table_),
                                    .inner_width = 400,
                                    .inner_height = 300,
                                    .visible = false,
                                    .decorations = false,
                                    .shadow = false,
                                    .transparent = true,
                                    .resizable = false,
                                    .focused = false,
                                    .focusable = false,
                                    .taskbar = false};
        auto created = shell_->create_window(attributes);
        EXPECT_TRUE(created.ok()) << created.error();
        overlay_ = shell_->native_handle("overlay-7").value();
        return overlay_;
    }

    // Lays the overlay over the table's client area and shows it without activating it.
    Point show_overlay_over_table() {
        // Client point (0, 0) becomes a screen position below the title bar, not the window's
        // corner at (100, 100).
        POINT origin{0, 0};
        ClientToScreen(table_, &origin);
        // SWP_NOZORDER makes the null insert-after handle ignored, so the overlay keeps its place
        // above the table.
        SetWindowPos(hwnd(overlay_), nullptr, origin.x, origin.y, 400, 300,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        pump(300);
        return {origin.x, origin.y};
    }

    std::unique_ptr<NativeWindows> native_;
    HWND table_ = nullptr;
    // Declared before shell_ and therefore destroyed after it.
    AppConfig config_;
    std::unique_ptr<Win32Shell> shell_;
    NativeHandle overlay_ = 0;
};

TEST_F(Win32Desktop, OwnerCheck) {
    const std::string title = "NL Hold'em — Étoile";
    struct Case {
        std::string name;
        // Changes the fresh table before the check; an empty function leaves it as SetUp made it.
        std::function<void(HWND)> arrange;
        std::string expected_title;
        std::string error;  // empty: passes
    };
    // The long titles probe a limit of 1023 UTF-16 units, a 1024-unit buffer less its terminator.
    // 1023 letters match, while 1024 arrive as 1023 and differ. U+1F0A1 takes two units: after
    // 1021 letters it ends at unit 1023 and passes, but after 1022 only its high surrogate fits.
    // That half is read as U+FFFD, so the full title is refused and the one ending in U+FFFD
    // passes.
    const std::vector<Case> cases = {
        {"the table as reported", [](HWND) {}, title, ""},
        {"hidden", [](HWND w) { ShowWindow(w, SW_HIDE); }, title, "La fenêtre de table n'est plus visible"},
        {"minimised", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, title, "La fenêtre de table n'est plus visible"},
        {"destroyed", [](HWND w) { DestroyWindow(w); }, title, "La fenêtre de table n'est plus visible"},
        {"title differs by case", [](HWND) {}, "nl Hold'em — Étoile", "La fenêtre de table a changé"},
        {"trailing space", [](HWND) {}, title + " ", "La fenêtre de table a changé"},
        {"no title", [](HWND w) { SetWindowTextW(w, L""); }, "x", "La fenêtre de table a changé"},
        {"1500 units never pass", [](HWND w) { SetWindowTextW(w, std::wstring(1500, L'x').c_str()); },
         std::string(1500, 'x'), "La fenêtre de table a changé"},
        {"1023 units pass", [](HWND w) { SetWindowTextW(w, std::wstring(1023, L'x').c_str()); }, std::string(1023, 'x'),
         ""},
        {"non-BMP title", [](HWND w) { SetWindowTextW(w, L"Table \U0001F0A1"); }, "Table \U0001F0A1", ""},
        {"1024 units arrive cut", [](HWND w) { SetWindowTextW(w, std::wstring(1024, L'x').c_str()); },
         std::string(1024, 'x'), "La fenêtre de table a changé"},
        {"pair fully inside the buffer",
         [](HWND w) { SetWindowTextW(w, (std::wstring(1021, L'x') + L"\U0001F0A1").c_str()); },
         std::string(1021, 'x') + "\U0001F0A1", ""},
        {"pair split by the buffer's end",
         [](HWND w) { SetWindowTextW(w, (std::wstring(1022, L'x') + L"\U0001F0A1").c_str()); },
         std::string(1022, 'x') + "\U0001F0A1", "La fenêtre de table a changé"},
        {"the cut high surrogate reads as U+FFFD",
         [](HWND w) { SetWindowTextW(w, (std::wstring(1022, L'x') + L"\U0001F0A1").c_str()); },
         std::string(1022, 'x') + "\uFFFD", ""},
        {"an unpaired surrogate reads as U+FFFD", [](HWND w) { SetWindowTextW(w, L"T\xD800 6"); }, "T\uFFFD 6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden, renamed or destroyed tables must not leak into the next case. The framework's
        // own TearDown still runs after the last one.
        TearDown();  // a fresh table for each case
        SetUp();
        c.arrange(table_);
        pump(100);
        const Result<NativeHandle> checked = check_owner_window(*native_, handle_of(table_), c.expected_title);
        // Passing is expected exactly when the case names no error; the text is read only after a
        // failure.
        EXPECT_EQ(checked.ok(), c.error.empty());
        if (!checked.ok()) {
            EXPECT_EQ(checked.error(), c.error);
        }
    }
}

TEST_F(Win32Desktop, RegionRoundTrip) {
    const NativeHandle overlay = make_overlay();
    const HWND window = hwnd(overlay);
    struct Case {
        std::string name;
        // Given as x, y, width, height and an optional corner radius, while box holds edges: {10,
        // 10, 50, 40} becomes {10, 10, 60, 50}.
        std::vector<HitRect> rects;
        int region_kind;
        RECT box;
        std::vector<POINT> inside;
        std::vector<POINT> outside;
    };
    // Right and bottom edges are exclusive, so (59, 49) is inside and (60, 50) is not. In the
    // union, (15, 7) lies in both rectangles and must stay inside, while (25, 2) and (2, 12) lie
    // within the bounding box but in neither rectangle. They tell a true union from its box.
    const std::vector<Case> cases = {
        {"empty", {}, NULLREGION, {0, 0, 0, 0}, {}, {{0, 0}, {5, 5}}},
        {"one rectangle",
         {{10, 10, 50, 40}},
         SIMPLEREGION,
         {10, 10, 60, 50},
         {{10, 10}, {59, 49}},
         {{60, 50}, {9, 10}}},
        {"overlapping union",
         {{0, 0, 20, 10}, {10, 5, 20, 10}},
         COMPLEXREGION,
         {0, 0, 30, 15},
         {{0, 0}, {29, 14}, {15, 7}},
         {{25, 2}, {2, 12}}},
        {"reaching past the left edge", {{-10, 0, 20, 5}}, SIMPLEREGION, {-10, 0, 10, 5}, {{0, 0}, {9, 4}}, {{10, 0}}},
        // the desktop composes the page's rounded corners: the window region stays the rectangle
        {"rounded corners", {{10, 10, 50, 40, 12}}, SIMPLEREGION, {10, 10, 60, 50}, {{10, 10}, {59, 49}}, {{9, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(install_hit_region(*native_, overlay, c.rects).ok());
        // GetWindowRgn copies into a region that must already exist. The copy belongs to the test,
        // hence the DeleteObject at the end of the loop.
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        // An empty list must install an empty region, reported as NULLREGION. A window without a
        // region would give ERROR and take clicks over its whole area.
        EXPECT_EQ(GetWindowRgn(window, copy), c.region_kind);
        RECT box{};
        GetRgnBox(copy, &box);
        if (c.region_kind != NULLREGION) {
            EXPECT_TRUE(EqualRect(&box, &c.box)) << box.left << "," << box.top << "," << box.right << "," << box.bottom;
        }
        for (const POINT& p : c.inside) EXPECT_TRUE(PtInRegion(copy, p.x, p.y)) << p.x << "," << p.y;
        for (const POINT& p : c.outside) EXPECT_FALSE(PtInRegion(copy, p.x, p.y)) << p.x << "," << p.y;
        DeleteObject(copy);
    }

    // A handle whose window is gone must come back as an error text.
    DestroyWindow(window);
    EXPECT_EQ(install_hit_region(*native_, handle_of(window), std::vector<HitRect>{{0, 0, 5, 5}}).error(),
              "Impossible d'appliquer la région native");
}

TEST_F(Win32Desktop, WindowAtPointInsideAndOutsideTheRegion) {
    make_overlay();
    const Point origin = show_overlay_over_table();
    // The region covers (10, 10) up to (60, 50) in the overlay. Offset (20, 20) hits it; offset
    // (200, 200) is still within the 400 by 300 overlay but outside the region, so the table
    // beneath is found.
    ASSERT_TRUE(install_hit_region(*native_, overlay_, std::vector<HitRect>{{10, 10, 50, 40}}).ok());
    pump(200);
    const Point inside{origin.x + 20, origin.y + 20};
    const Point outside{origin.x + 200, origin.y + 200};
    // The window at a point may be a child, so results are compared by their root.
    EXPECT_EQ(native_->root_ancestor(native_->window_from_point(inside)), overlay_);
    EXPECT_EQ(native_->root_ancestor(native_->window_from_point(outside)), handle_of(table_));

    // The whole command, with the real cursor.
    testing::FakeWindowShell shell;
    // The fake shell only maps the label to the real overlay; the cursor and the hit test stay
    // real.
    shell.add_window("overlay-7", overlay_);
    for (const auto& [point, expected] : {std::pair{inside, true}, std::pair{outside, false}}) {
        SetCursorPos(point.x, point.y);
        pump(100);
        const Result<bool> at_cursor = overlay_at_cursor(shell, *native_, "overlay-7");
        ASSERT_TRUE(at_cursor.ok()) << at_cursor.error();
        EXPECT_EQ(at_cursor.value(), expected) << point.x << "," << point.y;
    }
}

TEST_F(Win32Desktop, ClicksDoNotActivateAnUnfocusableOverlay) {
    const NativeHandle overlay = make_overlay();
    const Point origin = show_overlay_over_table();
    ASSERT_TRUE(install_hit_region(*native_, overlay, std::vector<HitRect>{{10, 10, 50, 40}}).ok());
    const HWND window = hwnd(overlay);
    const auto mouse_activate = [&] {
        // WM_MOUSEACTIVATE asks the window whether a click should activate it. The hit-test code
        // goes in the low word and the mouse message in the high word. MA_NOACTIVATE refuses
        // activation but still lets the click through.
        return SendMessageW(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table_),
                            MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    };
    EXPECT_EQ(mouse_activate(), MA_NOACTIVATE);

    ASSERT_TRUE(shell_->set_focusable("overlay-7", true).ok());
    // The extended style and the answer to the message must change together, in both directions.
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_NE(mouse_activate(), MA_NOACTIVATE);

    ASSERT_TRUE(shell_->set_focusable("overlay-7", false).ok());
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_EQ(mouse_activate(), MA_NOACTIVATE);

    // A real click inside the region leaves the table in the foreground.
    SetForegroundWindow(table_);
    pump(200);
    // Without the table in front beforehand, the final check would prove nothing.
    ASSERT_EQ(GetForegroundWindow(), table_);
    // The point lies inside the region, so the overlay receives the click. Outside it the table
    // would be clicked and stay in front anyway.
    SetCursorPos(origin.x + 20, origin.y + 20);
    INPUT clicks[2]{};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // SendInput returns how many events it inserted, so 2 means that both press and release went
    // in.
    ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
    // The click is handled while this thread pumps its messages, so the foreground window is read
    // afterwards.
    pump(400);
    EXPECT_EQ(GetForegroundWindow(), table_);
}

}  // namespace
}  // namespace velarin
