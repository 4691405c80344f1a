// set_overlay_regions, set_overlay_editing and overlay_at_cursor over the fake seams, called on the loop thread.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "overlay_commands.hpp"
#include "fake_native_windows.hpp"
#include "fake_window_shell.hpp"

namespace velarin {
namespace {

using testing::FakeNativeWindows;
using testing::FakeWindow;
using testing::FakeStep;
using testing::FakeWindowShell;

// The number 77 is both this handle and the number in the overlay's label, while the overlay's own
// handle is 1077. Mixing up the two windows therefore shows in the expected handles.
constexpr NativeHandle table = 77;
constexpr NativeHandle overlay = 1077;
// Known to the fake only through its roots map, so the cursor query has to go from this child to
// its root to recognise the overlay.
constexpr NativeHandle web_view_child = 1078;
constexpr NativeHandle other_app = 500;
const std::string label = "overlay-77";

// One table, its overlay and an unrelated application, seen through both fakes. The table tests
// build a new one per case, so armed failures and changed windows do not leak into the next case.
struct Desktop {
    FakeWindowShell shell;
    FakeNativeWindows native;

    Desktop() {
        native.add(table, "Table");
        native.add(overlay, "", table);
        native.add(other_app, "Other");
        native.roots[web_view_child] = overlay;
        shell.add_window(label, overlay);
        shell.add_window("main", 1);
        shell.add_window("overlay-abc", overlay);
    }

    // Commands that run at once run on the loop thread.
    template <typename Command>
    auto on_loop(Command command) {
        // The promise takes its type from the command, so void and bool results share this path.
        // Waiting on the future keeps the locals captured by reference alive until the posted task
        // has delivered its result.
        std::promise<decltype(command())> done;
        shell.post_to_loop([&] { done.set_value(command()); });
        return done.get_future().get();
    }

    Result<void> regions(const std::string& caller, const std::vector<HitRect>& rects) {
        return on_loop([&] { return set_overlay_regions(shell, native, caller, rects); });
    }
    Result<void> editing(const std::string& caller, bool on) {
        return on_loop([&] { return set_overlay_editing(shell, native, caller, on); });
    }
    Result<bool> at_cursor(const std::string& caller) {
        return on_loop([&] { return overlay_at_cursor(shell, native, caller); });
    }

    // Counts the cells of the input region, not of the drawn one. A pixel under several rectangles
    // counts once, which is why 256 copies of one 1x1 rectangle give 1.
    int covered_pixels() const {
        int count = 0;
        for (const auto& row : native.windows.at(overlay).region)
            for (bool pixel : row) count += pixel ? 1 : 0;
        return count;
    }
};

// The arrange step runs after a first region is in place, so it can arm a failure for the tested
// call alone. On an error row, 4 pixels afterwards mean the earlier 2x2 region survived.
struct RegionCase {
    std::string name;
    std::string caller;
    std::vector<HitRect> rects;
    std::function<void(Desktop&)> arrange;
    std::string error;  // empty: success
    int covered_pixels_after;
};

TEST(SetOverlayRegions, FailureTable) {
    // Before each case the overlay holds one 2x2 region (4 pixels), so "previous region kept" shows.
    const std::vector<HitRect> three = {{0, 0, 4, 4}, {2, 2, 4, 4}, {10, 10, 1, 1}};  // union: 16 + 16 - 4 + 1
    const auto none = [](Desktop&) {};
    // Failures are armed by call number. With three square rectangles, create_region call 1 makes
    // the empty input region, calls 2 to 4 its rectangles, call 5 the empty drawn region and call
    // 6 its first band. Unions 1 to 3 belong to the input region, so union 5 is the second drawn
    // one. Inserting or reordering a native call shifts these numbers.
    const std::vector<RegionCase> cases = {
        {"union of overlapping rectangles", label, three, none, "", 29},
        {"overlay-abc passes the prefix form", "overlay-abc", three, none, "", 29},
        {"empty list empties the region", label, {}, none, "", 0},
        {"part outside the window is cut", label, {{-10, 0, 20, 5}}, none, "", 50},
        {"256 rectangles", label, std::vector<HitRect>(256, {1, 1, 1, 1}), none, "", 1},
        {"main window", "main", three, none, "Fenêtre HUD attendue", 4},
        {"Overlay-77", "Overlay-77", three, none, "Fenêtre HUD attendue", 4},
        {"257 rectangles", label, std::vector<HitRect>(257, {1, 1, 1, 1}), none, "Région interactive invalide", 4},
        {"width 0", label, {{0, 0, 0, 1}}, none, "Région interactive invalide", 4},
        {"right edge beyond 32 bits", label, {{2147483640, 0, 10, 1}}, none, "Région interactive invalide", 4},
        {"native handle unavailable", label, three,
         [](Desktop& d) { d.shell.failures["native_handle"] = "window gone"; }, "window gone", 4},
        {"empty region fails", label, three, [](Desktop& d) { d.native.fail_on_call[FakeStep::create_region] = 1; },
         "Impossible de créer la région native", 4},
        {"first rectangle's region fails", label, three,
         [](Desktop& d) { d.native.fail_on_call[FakeStep::create_region] = 2; }, "Impossible de créer une zone native",
         4},
        {"last rectangle's region fails", label, three,
         [](Desktop& d) { d.native.fail_on_call[FakeStep::create_region] = 4; }, "Impossible de créer une zone native",
         4},
        {"second union fails", label, three, [](Desktop& d) { d.native.fail_on_call[FakeStep::combine_region] = 2; },
         "Impossible de réunir les zones natives", 4},
        {"installing fails", label, three, [](Desktop& d) { d.native.fail_on_call[FakeStep::set_region] = 1; },
         "Impossible d'appliquer la région native", 4},
        // the drawn region is built after the input region, from its own bands
        {"drawn region fails", label, three, [](Desktop& d) { d.native.fail_on_call[FakeStep::create_region] = 5; },
         "Impossible de créer la région native", 4},
        {"a drawn band's region fails", label, three,
         [](Desktop& d) { d.native.fail_on_call[FakeStep::create_region] = 6; }, "Impossible de créer une zone native",
         4},
        {"a drawn union fails", label, three, [](Desktop& d) { d.native.fail_on_call[FakeStep::combine_region] = 5; },
         "Impossible de réunir les zones natives", 4},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        // Installs the 4 pixels that a failed call must leave alone. A failure here stops the
        // test, since later pixel counts would mean nothing.
        ASSERT_TRUE(desktop.regions(label, {{0, 0, 2, 2}}).ok());
        // The setup call has made region calls of its own. Without the restart, the call numbers
        // in the table would not start at the tested call.
        desktop.native.restart_call_counts();
        c.arrange(desktop);

        const Result<void> outcome = desktop.regions(c.caller, c.rects);

        EXPECT_EQ(outcome.ok(), c.error.empty());
        if (!outcome.ok()) {
            EXPECT_EQ(outcome.error(), c.error);
        }
        EXPECT_EQ(desktop.covered_pixels(), c.covered_pixels_after);
        // Holds after success as well as after each failure: a region that was built must have
        // been handed over or released by the time the command returns, including those made
        // before a late step failed.
        EXPECT_EQ(desktop.native.live_regions(), 0u);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(desktop.native.misuse.empty()) << desktop.native.misuse.front();
    }
}

// Both the label and the list are checked before any work starts: neither refusal leaves a created
// region or a recorded shell operation.
TEST(SetOverlayRegions, RefusedListsMakeNoNativeCall) {
    Desktop desktop;
    ASSERT_FALSE(desktop.regions(label, std::vector<HitRect>(257, {0, 0, 1, 1})).ok());
    ASSERT_FALSE(desktop.regions("main", {{0, 0, 1, 1}}).ok());
    EXPECT_EQ(desktop.native.calls(FakeStep::create_region), 0);
    EXPECT_TRUE(desktop.shell.operations.empty());
}

TEST(SetOverlayRegions, RoundedCornersAreCutFromWhatIsDrawnOnly) {
    Desktop desktop;
    // The first rectangle covers x 2 to 21 and y 2 to 13. Radius 5 cuts 3 pixels from its top row,
    // so drawing starts at x 5 there, while clicks are still taken from x 2.
    ASSERT_TRUE(desktop.regions(label, {{2, 2, 20, 12, 5}, {30, 2, 10, 10}}).ok());
    const FakeWindow& window = desktop.native.windows.at(overlay);
    struct Pixel {
        int x, y;
        bool drawn, input;
    };
    // The pixels sit on both sides of each edge of interest: 4 and 5 on the cut row, the far
    // corner 21,13, the uncut left edge at row 7, two opposite corners of the square rectangle,
    // and 22,2 in the gap between the two.
    for (const Pixel& p : std::vector<Pixel>{{2, 2, false, true},
                                             {4, 2, false, true},
                                             {5, 2, true, true},
                                             {21, 13, false, true},
                                             {2, 7, true, true},
                                             {30, 2, true, true},
                                             {39, 11, true, true},
                                             {22, 2, false, false}}) {
        // The grids are indexed by row first, so y comes before x.
        EXPECT_EQ(window.drawn[p.y][p.x], p.drawn) << p.x << "," << p.y;
        EXPECT_EQ(window.region[p.y][p.x], p.input) << p.x << "," << p.y;
    }
}

TEST(SetOverlayRegions, SameListTwiceGivesTheSameRegion) {
    Desktop desktop;
    const std::vector<HitRect> rects = {{0, 0, 4, 4}, {2, 2, 4, 4}};
    ASSERT_TRUE(desktop.regions(label, rects).ok());
    // A copy, not a reference: the second call would otherwise change both sides of the
    // comparison.
    const auto first = desktop.native.windows.at(overlay).region;
    ASSERT_TRUE(desktop.regions(label, rects).ok());
    EXPECT_EQ(desktop.native.windows.at(overlay).region, first);
}

// The expected states are read from the overlay-77 window, whichever label made the call. That is
// why overlay-+77 succeeds in turning editing on and still expects focusable false: its own entry
// changed, not this one.
struct EditingCase {
    std::string name;
    std::string caller;
    bool editing;
    std::function<void(Desktop&)> arrange;
    std::string error;  // empty: success
    bool focusable_after;
    bool hidden_after;
    // Stays 0 in the rows that turn editing on, because focusing through the fake shell does not
    // move the fake native foreground.
    NativeHandle foreground_after;
};

TEST(SetOverlayEditing, Table) {
    const auto overlay_in_front = [](Desktop& d) { d.native.foreground = overlay; };
    // Turning on makes the window focusable, then focuses it; if the focus is refused, focusable
    // is taken back. Turning off gives the foreground to the table only when the overlay holds it
    // and the table still exists and is visible. Otherwise the foreground stays where it was.
    const std::vector<EditingCase> cases = {
        {"main window", "main", true, [](Desktop&) {}, "Fenêtre HUD attendue", false, false, 0},
        {"overlay-abc fails the strict form", "overlay-abc", true, [](Desktop&) {}, "Fenêtre HUD attendue", false,
         false, 0},
        {"overlay-+77 passes the strict form", "overlay-+77", true,
         [](Desktop& d) { d.shell.add_window("overlay-+77", overlay); }, "", false, false, 0},
        {"on", label, true, [](Desktop&) {}, "", true, false, 0},
        {"on, focusable refused", label, true,
         [](Desktop& d) { d.shell.failures["set_focusable(true)"] = "cannot focus"; }, "cannot focus", false, false, 0},
        {"on, focus refused", label, true, [](Desktop& d) { d.shell.failures["focus"] = "focus refused"; },
         "focus refused", false, false, 0},
        {"on, focus and restoring both refused", label, true,
         [](Desktop& d) {
             // Failure keys include the argument, so set_focusable(true) still works here and only
             // the way back fails. The window is left focusable and both messages are joined in
             // one error.
             d.shell.failures["focus"] = "focus refused";
             d.shell.failures["set_focusable(false)"] = "still focusable";
         },
         "focus refused; restauration du focus : still focusable", true, false, 0},
        {"off while in front hands the foreground to the table", label, false,
         [&](Desktop& d) {
             overlay_in_front(d);
             // The window must start out focusable, otherwise the expected false would hold even
             // if turning off did nothing.
             d.shell.windows[label].focusable = true;
         },
         "", false, false, table},
        {"off while another application is in front", label, false, [](Desktop& d) { d.native.foreground = other_app; },
         "", false, false, other_app},
        {"off, table hidden meanwhile", label, false,
         [&](Desktop& d) {
             overlay_in_front(d);
             d.native.windows[table].visible = false;
         },
         "", false, false, overlay},
        {"off, table gone meanwhile", label, false,
         [&](Desktop& d) {
             overlay_in_front(d);
             // Removes the table from the fake desktop altogether; the command must still succeed,
             // with the foreground left on the overlay.
             d.native.windows.erase(table);
         },
         "", false, false, overlay},
        {"off, not-focusable refused hides the window", label, false,
         [&](Desktop& d) {
             overlay_in_front(d);
             d.shell.windows[label].focusable = true;
             // When focusable cannot be taken away, the window is hidden instead, and the error is
             // still reported. The table does not receive the foreground in this case.
             d.shell.failures["set_focusable(false)"] = "still focusable";
         },
         "still focusable", true, true, overlay},
        {"off, native handle unavailable", label, false,
         [&](Desktop& d) {
             overlay_in_front(d);
             // An unavailable handle is reported without hiding the window, unlike a refused
             // set_focusable(false).
             d.shell.failures["native_handle"] = "no handle";
         },
         "no handle", false, false, overlay},
    };
    for (const EditingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        c.arrange(desktop);

        const Result<void> outcome = desktop.editing(c.caller, c.editing);

        EXPECT_EQ(outcome.ok(), c.error.empty());
        if (!outcome.ok()) {
            EXPECT_EQ(outcome.error(), c.error);
        }
        // Looked up by the fixed label, not by c.caller, so refused callers are also checked for
        // leaving the real overlay untouched.
        const auto& window = desktop.shell.windows.at(label);
        EXPECT_EQ(window.focusable, c.focusable_after);
        EXPECT_EQ(window.hidden, c.hidden_after);
        EXPECT_EQ(desktop.native.foreground, c.foreground_after);
        // Shell calls made away from the loop thread are recorded by the fake, so an empty list
        // shows that this path kept to the loop.
        EXPECT_TRUE(desktop.shell.off_loop_calls.empty());
    }
}

TEST(SetOverlayEditing, OnThenOffGivesTheForegroundBackToTheTable) {
    Desktop desktop;
    desktop.native.foreground = table;
    ASSERT_TRUE(desktop.editing(label, true).ok());
    desktop.native.foreground = overlay;  // what focusing did on a real system
    ASSERT_TRUE(desktop.editing(label, false).ok());
    // The whole list is compared: one request, for the table. A request made while turning editing
    // on would show up here as well.
    EXPECT_EQ(desktop.native.foreground_requests, std::vector<NativeHandle>{table});
    EXPECT_FALSE(desktop.shell.windows.at(label).focusable);
}

// The answer is compared only on success; in the rows that expect an error its false is just a
// filler.
struct CursorCase {
    std::string name;
    std::string caller;
    std::function<void(Desktop&)> arrange;
    std::string error;  // empty: success
    bool answer;
};

TEST(OverlayAtCursor, Table) {
    // The answer is true when the root of the window under the cursor is the caller's overlay:
    // 1078 maps to 1077. No window under the cursor is a successful false, not an error. The
    // prefix form is enough here, while editing demands the strict one.
    const std::vector<CursorCase> cases = {
        {"over the web view inside the overlay", label, [](Desktop& d) { d.native.window_at_cursor = web_view_child; },
         "", true},
        {"over the overlay itself", label, [](Desktop& d) { d.native.window_at_cursor = overlay; }, "", true},
        {"overlay-abc passes the prefix form", "overlay-abc", [](Desktop& d) { d.native.window_at_cursor = overlay; },
         "", true},
        {"over the table outside the region", label, [](Desktop& d) { d.native.window_at_cursor = table; }, "", false},
        {"over another application", label, [](Desktop& d) { d.native.window_at_cursor = other_app; }, "", false},
        {"over nothing", label, [](Desktop& d) { d.native.window_at_cursor = 0; }, "", false},
        {"main window", "main", [](Desktop& d) { d.native.window_at_cursor = overlay; }, "Fenêtre HUD attendue", false},
        {"native handle unavailable", label, [](Desktop& d) { d.shell.failures["native_handle"] = "no handle"; },
         "no handle", false},
        {"cursor unreadable", label, [](Desktop& d) { d.native.fail_on_call[FakeStep::cursor_position] = 1; },
         "curseur illisible (fake)", false},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        c.arrange(desktop);
        const Result<bool> outcome = desktop.at_cursor(c.caller);
        EXPECT_EQ(outcome.ok(), c.error.empty());
        // A result holds either a value or an error, so each is read only on its own branch.
        if (outcome.ok()) {
            EXPECT_EQ(outcome.value(), c.answer);
        } else
            EXPECT_EQ(outcome.error(), c.error);
    }
}

}  // namespace
}  // namespace velarin
