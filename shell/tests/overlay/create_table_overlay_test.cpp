// create_table_overlay over the fake shell (real loop thread) and the fake native windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "overlay_commands.hpp"
#include "fake_native_windows.hpp"
#include "fake_window_shell.hpp"

namespace velarin {
namespace {

using testing::FakeNativeWindows;
using testing::FakeStep;
using testing::FakeWindowShell;

// Lies outside 1000 to 1009, the handles prepared for shell windows below, so the table and an
// overlay do not share one.
constexpr NativeHandle table = 4242;
const std::string table_title = "NL Hold'em — Table Étoile";

struct Desktop {
    FakeWindowShell shell;
    FakeNativeWindows native;

    // The shell numbers its windows from next_handle without telling the native fake. Since
    // set_window_regions returns false for an unknown window, even a plain creation would fail
    // without these entries. Ten handles allow for ten creations per Desktop.
    Desktop() {
        native.add(table, table_title);
        // Windows the shell creates get handles from 1000 on; the fake system knows them too.
        for (NativeHandle handle = 1000; handle < 1010; ++handle) native.add(handle, "", table).visible = false;
    }
};

CreateOverlayRequest valid_request() {
    return {.label = "overlay-4242", .owner_handle = table, .owner_title = table_title, .title = "Velarin — T1"};
}

// One row of the table: arrange alters a fresh desktop or a valid request, and the resulting error
// is compared as a whole text.
struct CreateCase {
    std::string name;
    std::function<void(Desktop&, CreateOverlayRequest&)> arrange;
    std::string error;             // empty: success
    bool overlay_remains = false;  // whether "overlay-4242" exists afterwards
};

// Takes the creation through refusals of the request, of the table window and of the shell, then
// through region failures, and ends with a success. Each row also checks that no region stays live
// and that no recorded shell call was made off the loop.
TEST(CreateTableOverlay, FailureTable) {
    const std::string label_refused = "Overlay déjà présent ou nom invalide";
    const std::string invalid_handle = "Handle de table invalide";
    const std::string not_visible = "La fenêtre de table n'est plus visible";
    const std::string changed = "La fenêtre de table a changé";
    const std::vector<CreateCase> cases = {
        {"capital O", [](Desktop&, CreateOverlayRequest& r) { r.label = "Overlay-4242"; }, label_refused},
        {"shorter than the prefix", [](Desktop&, CreateOverlayRequest& r) { r.label = "overlay"; }, label_refused},
        {"handle 0", [](Desktop&, CreateOverlayRequest& r) { r.owner_handle = 0; }, invalid_handle},
        {"handle -3", [](Desktop&, CreateOverlayRequest& r) { r.owner_handle = -3; }, invalid_handle},
        {"empty owner title", [](Desktop&, CreateOverlayRequest& r) { r.owner_title.clear(); }, invalid_handle},
        {"empty title beats a missing window",
         [](Desktop& d, CreateOverlayRequest& r) {
             // Two faults at once: the expected error shows that the title in the request is
             // checked before the window is looked up.
             d.native.windows.erase(table);
             r.owner_title.clear();
         },
         invalid_handle},
        {"poker window gone", [](Desktop& d, CreateOverlayRequest&) { d.native.windows.erase(table); }, not_visible},
        {"poker window hidden", [](Desktop& d, CreateOverlayRequest&) { d.native.windows[table].visible = false; },
         not_visible},
        {"poker window minimised", [](Desktop& d, CreateOverlayRequest&) { d.native.windows[table].iconic = true; },
         not_visible},
        {"poker window without title", [](Desktop& d, CreateOverlayRequest&) { d.native.windows[table].title.clear(); },
         changed},
        {"title differs by case",
         [](Desktop&, CreateOverlayRequest& r) { r.owner_title = "nl Hold'em — Table Étoile"; }, changed},
        {"title with a trailing space", [](Desktop&, CreateOverlayRequest& r) { r.owner_title += " "; }, changed},
        {"shell refuses the creation",
         [](Desktop& d, CreateOverlayRequest&) { d.shell.failures["create_window"] = "web view creation failed"; },
         "web view creation failed"},
        {"label the shell does not accept", [](Desktop&, CreateOverlayRequest& r) { r.label = "overlay-1 2"; },
         "invalid label overlay-1 2"},
        {"native handle unavailable",
         [](Desktop& d, CreateOverlayRequest&) { d.shell.failures["native_handle"] = "no native window yet"; },
         "no native window yet"},
        {"empty region cannot be created",
         [](Desktop& d, CreateOverlayRequest&) { d.native.fail_on_call[FakeStep::create_region] = 1; },
         "Impossible de créer la région native"},
        {"region cannot be applied",
         [](Desktop& d, CreateOverlayRequest&) { d.native.fail_on_call[FakeStep::set_region] = 1; },
         "Impossible d'appliquer la région native"},
        {"region and clean-up both fail",
         [](Desktop& d, CreateOverlayRequest&) {
             // The region fails once the window exists, so the window has to be destroyed, and
             // that fails too. The fake erases a window only when destroy succeeds, so the overlay
             // stays and both errors are joined in one text.
             d.native.fail_on_call[FakeStep::set_region] = 1;
             d.shell.failures["destroy"] = "destroy refused";
         },
         "Impossible d'appliquer la région native; nettoyage de l'overlay : destroy refused", true},
        {"success", [](Desktop&, CreateOverlayRequest&) {}, "", true},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so planned failures, call counts and windows do not carry over.
        Desktop desktop;
        CreateOverlayRequest request = valid_request();
        c.arrange(desktop, request);

        // Called on the test thread, which is not the loop thread, so an empty off_loop_calls
        // below means the shell work was handed to the loop.
        const Result<void> outcome = create_table_overlay(desktop.shell, desktop.native, request);

        EXPECT_EQ(outcome.ok(), c.error.empty());
        if (!outcome.ok()) {
            EXPECT_EQ(outcome.error(), c.error);
        }
        EXPECT_EQ(desktop.shell.windows.contains("overlay-4242"), c.overlay_remains);
        if (c.overlay_remains) {
            // create_window sets hidden from attributes.visible, so true here means the window was
            // created invisible and not left shown.
            EXPECT_TRUE(desktop.shell.windows.at("overlay-4242").hidden);
        }
        // Zero on success as well, because installed regions pass to the window. After a failed
        // install they count until they are deleted.
        EXPECT_EQ(desktop.native.live_regions(), 0u);
        EXPECT_TRUE(desktop.native.misuse.empty());
        // The streamed front() is evaluated only when the expectation fails, so it is not called
        // on an empty list.
        EXPECT_TRUE(desktop.shell.off_loop_calls.empty()) << desktop.shell.off_loop_calls.front();
    }
}

TEST(CreateTableOverlay, CreatesAHiddenOwnedUnfocusableWindowWithAnEmptyRegion) {
    Desktop desktop;
    const CreateOverlayRequest request{
        .label = "overlay-5", .owner_handle = table, .owner_title = table_title, .title = "Velarin — T1"};
    ASSERT_TRUE(create_table_overlay(desktop.shell, desktop.native, request).ok());

    const auto& window = desktop.shell.windows.at("overlay-5");
    const WindowAttributes& a = window.attributes;
    EXPECT_EQ(a.url, "index.html?overlay=4242");  // the owner's handle, not the label's digits
    EXPECT_EQ(a.title, "Velarin — T1");
    EXPECT_EQ(a.owner, table);
    EXPECT_FALSE(a.visible);
    EXPECT_FALSE(a.decorations);
    EXPECT_FALSE(a.shadow);
    EXPECT_TRUE(a.transparent);
    EXPECT_FALSE(a.resizable);
    EXPECT_FALSE(a.focused);
    EXPECT_FALSE(a.focusable);
    EXPECT_FALSE(a.taskbar);

    const auto& native_window = desktop.native.windows.at(window.handle);
    // Needed before the loop: a window that was given no region has no rows, and the loop would
    // pass without checking a pixel.
    ASSERT_TRUE(native_window.has_region);
    for (const auto& row : native_window.region)
        for (bool pixel : row) EXPECT_FALSE(pixel);
}

TEST(CreateTableOverlay, SecondCallWithTheSameLabelLeavesTheFirstWindowAlone) {
    Desktop desktop;
    ASSERT_TRUE(create_table_overlay(desktop.shell, desktop.native, valid_request()).ok());
    const NativeHandle first = desktop.shell.windows.at("overlay-4242").handle;
    // Drops the log of the first creation, so that the last check sees the second call alone.
    desktop.shell.operations.clear();

    const Result<void> again = create_table_overlay(desktop.shell, desktop.native, valid_request());

    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Overlay déjà présent ou nom invalide");
    EXPECT_EQ(desktop.shell.windows.at("overlay-4242").handle, first);
    // One lookup and nothing else: the refusal comes before any create or destroy, and a destroy
    // under this label would remove the first window.
    EXPECT_EQ(desktop.shell.operations, std::vector<std::string>{"has_window overlay-4242"});
}

TEST(CreateTableOverlay, ConcurrentCreationsOfOneLabelMakeOneWindow) {
    Desktop desktop;
    // Sized up front: each thread writes its own element by reference, and the elements do not
    // move.
    std::vector<Result<void>> outcomes(4);
    std::vector<std::thread> executors;
    executors.reserve(outcomes.size());
    for (auto& outcome : outcomes)
        executors.emplace_back([&] { outcome = create_table_overlay(desktop.shell, desktop.native, valid_request()); });
    // Joined before the outcomes and the windows are read, since neither has a lock.
    for (auto& executor : executors) executor.join();

    int created = 0;
    for (const auto& outcome : outcomes) created += outcome.ok() ? 1 : 0;
    // Which thread wins is not fixed, so only the number of successes is checked; the other three
    // must be refused.
    EXPECT_EQ(created, 1);
    EXPECT_EQ(desktop.shell.windows.size(), 1u);
    EXPECT_EQ(desktop.native.live_regions(), 0u);
}

TEST(CreateTableOverlay, MinimisedTableWorksOnceRestored) {
    Desktop desktop;
    desktop.native.windows[table].iconic = true;
    EXPECT_EQ(create_table_overlay(desktop.shell, desktop.native, valid_request()).error(),
              "La fenêtre de table n'est plus visible");
    // The same label is used again, so the refused attempt must have left no window behind to
    // block it.
    desktop.native.windows[table].iconic = false;
    EXPECT_TRUE(create_table_overlay(desktop.shell, desktop.native, valid_request()).ok());
}

TEST(CreateTableOverlay, EndsWithARefusalWhenTheLoopHasEnded) {
    Desktop desktop;
    // post_to_loop now drops its task, so a caller that simply waited for the task to run would
    // hang; the call has to come back with an error instead.
    desktop.shell.loop_ended = true;
    const Result<void> outcome = create_table_overlay(desktop.shell, desktop.native, valid_request());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "L'application se ferme");
    EXPECT_TRUE(desktop.shell.windows.empty());
}

}  // namespace
}  // namespace velarin
