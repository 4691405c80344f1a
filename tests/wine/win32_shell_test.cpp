// The Windows shell's windows, real ones under Wine: the web views come from a fake environment, since no
// WebView2 runtime runs here.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets.hpp"
#include "config.hpp"
#include "overlay_commands.hpp"
#include "webview2_fakes.hpp"
#include "win32_native_windows.hpp"
#include "win32_shell.hpp"
#include "win32_test_windows.hpp"

namespace velarin {
namespace {

using testing::handle_of;
using testing::hwnd;
using testing::pump;

// Runs work on another thread, as the executor would, while this thread runs the shell's loop.
template <typename Work>
auto off_the_loop(Work work) {
    // The work runs on its own thread because this one must keep handling messages. A call from
    // another thread into a window of this thread waits until its messages are handled, so
    // blocking on the future at once could leave both threads waiting for each other.
    auto outcome = std::async(std::launch::async, std::move(work));
    while (outcome.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pump(10);
    // The future is ready by now, so this does not block; an exception thrown by the work comes
    // out here, on the test's thread.
    return outcome.get();
}

// Answers a page message at once with an empty JSON object and keeps the labels of destroyed
// windows in the order reported. Tests compare the whole vector, so a second report for the same
// window would fail them.
struct RecordedEvents : ShellEvents {
    std::vector<std::string> destroyed;
    void on_page_message(const std::string&, std::string_view, std::function<void(std::string)> answer) override {
        answer("{}");
    }
    void on_window_destroyed(const std::string& label) override { destroyed.push_back(label); }
};

// The table window of another process (the poker client's, as in real play): started, found by its title.
class ForeignTable {
public:
    // When the process cannot be started or its window does not appear within the attempts,
    // window_ stays null. Nothing is thrown, so a test must check window() before it goes on.
    explicit ForeignTable(const std::wstring& title) {
        std::wstring command = L"table_owner.exe " + title;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // With no application name given, Windows takes the program from the first word of the
        // command line and searches for it, starting in this executable's own folder. The command
        // is passed through data() because CreateProcessW may write to that buffer.
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_)) {
            return;
        }
        // The wait pumps messages instead of sleeping, so the windows this thread already owns
        // stay responsive while the other process starts.
        for (int attempt = 0; attempt < 200 && window_ == nullptr; ++attempt) {
            window_ = FindWindowW(L"VelarinForeignTable", title.c_str());
            if (window_ == nullptr) pump(25);
        }
        // FindWindowW finds a window as soon as it exists, even before it is shown, so some more
        // time is given for it to appear.
        pump(200);
    }
    ~ForeignTable() {
        // Posted, not sent: a sent message would hold this thread until the other process had
        // handled it.
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        if (process_.hProcess) {
            // The table's end destroys our overlay through this thread's messages: keep them flowing.
            for (int attempt = 0; attempt < 100 && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
                 ++attempt) {
                pump(50);
            }
            // Ends a process that is still running after the 100 rounds above. For one that has
            // already exited the call merely fails, and its result is not looked at.
            TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }
    HWND window() const { return window_; }
    DWORD process_id() const { return process_.dwProcessId; }

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

// Gives each test a real shell whose web views are fakes, and a real table window of this same
// thread. A view takes two steps: creating a window makes the shell ask environment_ for a view,
// and nothing more happens until the test answers with complete_composition, complete_controller
// or a direct Invoke. Tests can therefore look at a window before its view exists, or refuse the
// view late.
class Win32ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static because a window class can be registered only once per process under a given
        // name, while SetUp runs anew for each test.
        static const bool registered = testing::register_table_class(L"VelarinShellTestTable");
        ASSERT_TRUE(registered);
        auto parsed = parse_app_config(embedded_config_text());
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        config_ = parsed.value();
        auto created = Win32Shell::create(config_, embedded_assets());
        ASSERT_TRUE(created.ok()) << created.error();
        shell_ = std::move(created.value());
        // The events, the environment, the composition and the failure callback are all in place
        // before any test makes a window, since creating one already asks the environment for a
        // view.
        shell_->set_events(events_);
        shell_->set_environment(&environment_);
        shell_->set_composition(
            [this](HWND window, ICoreWebView2CompositionController& controller) -> Result<CompositionTree> {
                // Stands in for DirectComposition: it notes which window was composed and hands
                // the view visual_ as its root, so a test can recognise that visual by its
                // address. The first two parts of the tree stay null.
                composed_.push_back(window);
                controller.put_RootVisualTarget(&visual_);
                return CompositionTree{nullptr, nullptr, &visual_};
            });
        shell_->set_view_failure([this](const std::string& label, const std::string& text) {
            view_failures_.push_back(label + ": " + text);
        });
        native_ = make_win32_native_windows();
        table_ = CreateWindowExW(0, L"VelarinShellTestTable", L"Table 1", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                 640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(table_, nullptr);
        // The table starts in the foreground so that tests can tell whether showing or editing an
        // overlay takes the foreground from it.
        SetForegroundWindow(table_);
        pump(200);
    }

    void TearDown() override {
        // The order matters: the shell closes its windows first and calls into the fakes while
        // doing so, and only then may the fakes go. The table comes last and may already be gone,
        // since one test destroys it itself.
        shell_.reset();
        fakes_.clear();
        if (IsWindow(table_)) DestroyWindow(table_);
        pump(50);
    }

    // A fake view or engine for the shell to hold: it lives until the shell is gone, since the shell still calls it
    // when its windows close after the test's body.
    template <typename Fake>
    Fake& fake() {
        // The fake lives on the heap and is owned through a shared_ptr<void>, which still runs the
        // right destructor. The returned reference therefore stays valid when fakes_ grows and
        // moves its pointers.
        auto made = std::make_shared<Fake>();
        fakes_.push_back(made);
        return *made;
    }

    // The overlay of the table, made by the overlay command as the main page asks for it.
    HWND create_overlay() { return create_overlay_of(table_, "Table 1"); }
    HWND create_overlay_of(HWND table, const std::string& title) {
        // The label carries the table's handle in decimal: a table with handle 4660 gets
        // "overlay-4660". One table can thus have only one overlay, as a second would need the
        // same label.
        const std::string label = "overlay-" + std::to_string(handle_of(table));
        // The overlay command runs away from the loop while this thread pumps. The result is null
        // when the shell knows no window by that label, so callers check it before using the
        // overlay.
        const Result<void> created = off_the_loop([&] {
            return create_table_overlay(*shell_, *native_, {label, handle_of(table), title, "Velarin — T1"});
        });
        EXPECT_TRUE(created.ok()) << created.error();
        auto handle = shell_->native_handle(label);
        return handle ? hwnd(handle.value()) : nullptr;
    }

    // An overlay shown over the table, its view in place and the given hit rectangles set.
    HWND shown_overlay(testing::FakeComposition& view, const std::vector<HitRect>& rects, HWND table = nullptr,
                       const std::string& title = "Table 1") {
        const HWND overlay = create_overlay_of(table ? table : table_, title);
        if (overlay == nullptr) return nullptr;
        const std::string label = label_of(overlay);
        // Answers the view request that creating the overlay left waiting. This comes before show,
        // so the view is in place when the window becomes visible.
        environment_.complete_composition(view);
        // For the fixture's own table this places the overlay within the table's frame: it spans
        // 110 to 710 by 130 to 530, and the table 100 to 740 by 100 to 580.
        EXPECT_TRUE(shell_->set_position(label, 110, 130).ok());
        EXPECT_TRUE(shell_->set_size(label, 600, 400).ok());
        EXPECT_TRUE(shell_->show(label).ok());
        // An overlay is made with an empty region, so until rectangles are set here no point of it
        // can be hit. An empty list is meant for tests that need no pointer input.
        EXPECT_TRUE(set_overlay_regions(*shell_, *native_, label, rects).ok());
        pump(100);
        return overlay;
    }
    // Builds the label back from the overlay's owner window. It works only while the overlay
    // exists, so tests that destroy the overlay take the label beforehand.
    std::string label_of(HWND overlay) { return "overlay-" + std::to_string(handle_of(GetWindow(overlay, GW_OWNER))); }

    AppConfig config_;
    testing::FakeEnvironment environment_;
    std::vector<std::shared_ptr<void>> fakes_;
    testing::Fake<IUnknown> visual_;
    std::vector<HWND> composed_;
    std::vector<std::string> view_failures_;
    RecordedEvents events_;
    // Declared after the events, the environment and the fakes it calls, so member destruction in
    // reverse order would also end the shell before them.
    std::unique_ptr<Win32Shell> shell_;
    std::unique_ptr<NativeWindows> native_;
    HWND table_ = nullptr;
};

TEST_F(Win32ShellTest, TableOverlayIsAHiddenOwnedNonActivatingPopupWithAnEmptyRegionAndAWebView) {
    const HWND overlay = create_overlay();
    ASSERT_NE(overlay, nullptr);
    const LONG_PTR style = GetWindowLongPtrW(overlay, GWL_STYLE);
    const LONG_PTR extended = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
    EXPECT_EQ(GetWindow(overlay, GW_OWNER), table_);
    EXPECT_EQ(native_->owner(handle_of(overlay)), handle_of(table_));
    // The overlay is its own root: it is owned by the table, not a child inside it, so it is a
    // top-level window that the table's client area does not clip.
    EXPECT_EQ(GetAncestor(overlay, GA_ROOT), overlay);
    EXPECT_TRUE(style & WS_POPUP);
    // The mask is non-zero if even one of these bits is set, so this demands that all of them are
    // absent.
    EXPECT_FALSE(style & (WS_CHILD | WS_VISIBLE | WS_THICKFRAME | WS_CAPTION));
    EXPECT_TRUE(extended & WS_EX_NOACTIVATE);
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(extended & WS_EX_NOREDIRECTIONBITMAP);
    EXPECT_FALSE(extended & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED));
    // GetWindowRgn copies into a region that must already exist. NULLREGION means that an empty
    // region is set; a window without a region would give ERROR instead, and would take clicks
    // over its whole surface.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(overlay, region), NULLREGION);
    DeleteObject(region);
    // The overlay asked for a composition view exactly once, and not for a windowed controller,
    // which would bring a child window of its own.
    EXPECT_EQ(environment_.composition_requests, std::vector<HWND>{overlay});
    EXPECT_TRUE(environment_.controller_requests.empty());

    const std::string label = "overlay-" + std::to_string(handle_of(table_));
    // A second request for the same table is refused with the message shown to the user, and the
    // label still leads to the first overlay.
    const Result<void> again = off_the_loop([&] {
        return create_table_overlay(*shell_, *native_, {label, handle_of(table_), "Table 1", "Velarin — T1"});
    });
    EXPECT_EQ(again.error(), "Overlay déjà présent ou nom invalide");
    EXPECT_EQ(shell_->native_handle(label).value(), handle_of(overlay));
}

TEST_F(Win32ShellTest, ShownOverlayLeavesTheTableActiveUntilANoteIsTyped) {
    const HWND overlay = create_overlay();
    ASSERT_NE(overlay, nullptr);
    const std::string label = "overlay-" + std::to_string(handle_of(table_));
    ASSERT_TRUE(shell_->set_position(label, 110, 130).ok());
    ASSERT_TRUE(shell_->set_size(label, 600, 400).ok());
    ASSERT_TRUE(shell_->show(label).ok());
    pump(200);
    EXPECT_TRUE(IsWindowVisible(overlay));
    EXPECT_EQ(GetForegroundWindow(), table_);
    RECT frame{};
    GetWindowRect(overlay, &frame);
    EXPECT_EQ(frame.left, 110);
    EXPECT_EQ(frame.top, 130);
    EXPECT_EQ(frame.right - frame.left, 600);
    EXPECT_EQ(frame.bottom - frame.top, 400);
    // Asks the window directly what Windows asks before a click activates it. MA_NOACTIVATE keeps
    // the table active but still lets the click through to the overlay, unlike
    // MA_NOACTIVATEANDEAT, which would swallow it.
    EXPECT_EQ(
        SendMessageW(overlay, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
        MA_NOACTIVATE);

    // Typing needs keyboard focus, so editing drops WS_EX_NOACTIVATE and brings the overlay to the
    // foreground. Leaving it must undo both: the style returns and the table is in front again.
    ASSERT_TRUE(set_overlay_editing(*shell_, *native_, label, true).ok());
    pump(200);
    EXPECT_EQ(GetForegroundWindow(), overlay);
    EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_EXSTYLE) & WS_EX_NOACTIVATE);

    ASSERT_TRUE(set_overlay_editing(*shell_, *native_, label, false).ok());
    pump(200);
    EXPECT_EQ(GetForegroundWindow(), table_);
    EXPECT_TRUE(GetWindowLongPtrW(overlay, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_EQ(
        SendMessageW(overlay, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
        MA_NOACTIVATE);
}

TEST_F(Win32ShellTest, OverlayGoesWithItsTableAndTheShellForgetsIt) {
    const HWND overlay = create_overlay();
    ASSERT_NE(overlay, nullptr);
    const std::string label = "overlay-" + std::to_string(handle_of(table_));
    // Windows destroys owned windows along with their owner. No shell method is called here, so
    // the shell has to learn of the overlay's end from the window itself, forget the label and
    // report it once.
    DestroyWindow(table_);
    pump(100);
    EXPECT_FALSE(IsWindow(overlay));
    EXPECT_FALSE(shell_->has_window(label));
    EXPECT_EQ(events_.destroyed, std::vector<std::string>{label});
}

TEST_F(Win32ShellTest, MainWindowAsConfiguredAndItsDestructionIsReported) {
    ASSERT_TRUE(shell_->create_window(config_.main_window).ok());
    pump(200);
    const HWND main = hwnd(shell_->native_handle("main").value());
    const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
    const LONG_PTR extended = GetWindowLongPtrW(main, GWL_EXSTYLE);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(GetWindow(main, GW_OWNER), nullptr);
    // Compared for equality with the full mask, since a plain bit test would pass if only one of
    // these styles were present.
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_FALSE(extended & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(shell_->title("main").value(), "Velarin");
    const double scale = shell_->scale_factor("main").value();
    const WindowGeometry inner = shell_->inner_geometry("main").value();
    // The configured size counts in logical pixels and applies to the client area, without frame
    // or caption. At a scale of 1.5 the expected size is 1440 by 960, and fractions are cut off,
    // not rounded.
    EXPECT_EQ(inner.width, static_cast<int>(960 * scale));
    EXPECT_EQ(inner.height, static_cast<int>(640 * scale));

    SendMessageW(main, WM_CLOSE, 0, 0);
    pump(50);
    EXPECT_FALSE(shell_->has_window("main"));
    EXPECT_EQ(events_.destroyed, std::vector<std::string>{"main"});
}

TEST_F(Win32ShellTest, AWebViewThatCannotBeMadeLeavesNoWindow) {
    WindowAttributes attributes = config_.main_window;
    attributes.label = "refused";
    attributes.title = "Velarin refused";
    // The request for a view fails at once here, so the caller hears of it through the returned
    // error. The window made for it must be gone and no destruction is reported, because creation
    // never succeeded.
    environment_.controller_result = E_FAIL;
    const Result<void> refused = shell_->create_window(attributes);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("`refused`"), std::string::npos) << refused.error();
    EXPECT_FALSE(shell_->has_window("refused"));
    // Searches by class and title among the real windows, which would also find one the shell had
    // forgotten but left open.
    EXPECT_EQ(FindWindowW(L"VelarinWindow", L"Velarin refused"), nullptr);
    EXPECT_TRUE(events_.destroyed.empty());

    // Refused later, when the runtime answers: the window goes and its end is reported.
    environment_.controller_result = S_OK;
    attributes.label = "late";
    ASSERT_TRUE(shell_->create_window(attributes).ok());
    // Only the late request is waiting, so the front one is the right one to refuse.
    ASSERT_EQ(environment_.pending.size(), 1u);
    environment_.pending.front()->Invoke(E_FAIL, nullptr);
    pump(50);
    EXPECT_FALSE(shell_->has_window("late"));
    EXPECT_EQ(events_.destroyed, std::vector<std::string>{"late"});
    // One failure, not two: the earlier refusal was only returned to the caller, while a refusal
    // after create_window has succeeded can be told only through this callback.
    ASSERT_EQ(view_failures_.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the window's label.
    EXPECT_EQ(view_failures_[0].rfind("late: ", 0), 0u) << view_failures_[0];
}

TEST_F(Win32ShellTest, OverlayViewDrawsThroughCompositionFollowsShowAndHideAndClosesBeforeItsWindow) {
    auto& view = fake<testing::FakeComposition>();
    const HWND overlay = create_overlay();
    ASSERT_NE(overlay, nullptr);
    const std::string label = label_of(overlay);
    environment_.complete_composition(view);
    EXPECT_EQ(composed_, std::vector<HWND>{overlay});
    EXPECT_EQ(view.root_visual.Get(), &visual_);
    // An alpha of 0 makes the page's background transparent, so the table shows through wherever
    // the page draws nothing.
    EXPECT_EQ(view.controller.background.A, 0);
    EXPECT_FALSE(view.controller.view.settings.context_menus);
    EXPECT_FALSE(view.controller.view.settings.accelerator_keys);
    // The page learns which table it serves from the decimal handle in its address. The vector
    // also proves that it was loaded only once.
    EXPECT_EQ(view.controller.view.navigations,
              std::vector<std::wstring>{L"http://velarin.localhost/index.html?overlay=" +
                                        std::to_wstring(handle_of(table_))});
    EXPECT_EQ(view.controller.visibility, std::vector<BOOL>{FALSE});  // made while hidden

    ASSERT_TRUE(shell_->show(label).ok());
    EXPECT_EQ(view.controller.visibility.back(), TRUE);
    ASSERT_TRUE(shell_->hide(label).ok());
    EXPECT_EQ(view.controller.visibility.back(), FALSE);
    ASSERT_TRUE(shell_->show(label).ok());
    // Windows hides owned windows when their owner is minimised and shows them again on restore.
    // The shell's hide and show are not called here, so the view must follow the window's real
    // visibility.
    SendMessageW(table_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump(100);
    EXPECT_EQ(view.controller.visibility.back(), FALSE);
    SendMessageW(table_, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump(100);
    EXPECT_EQ(view.controller.visibility.back(), TRUE);

    const int notices = view.controller.position_notices;
    ASSERT_TRUE(shell_->set_position(label, 140, 150).ok());
    // A WebView2 view has to be told when its parent window moves, since it places its own popups
    // by the window's position on the screen.
    EXPECT_GT(view.controller.position_notices, notices);
    // A new monitor scale never resizes an overlay: the overlay manager places it.
    RECT before{};
    GetWindowRect(overlay, &before);
    RECT suggested{0, 0, 1200, 800};
    // 192 DPI is twice the standard 96. The suggested rectangle of 1200 by 800 must be ignored, so
    // the frame stays exactly as it was before the message.
    SendMessageW(overlay, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    RECT after{};
    GetWindowRect(overlay, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(after.left, 140);

    ASSERT_TRUE(shell_->destroy(label).ok());
    EXPECT_TRUE(view.controller.closed);
    // A controller has to be closed while its parent window still exists, so destroying an overlay
    // must close the view first and the window second.
    EXPECT_TRUE(view.controller.parent_alive_at_close);
}

TEST_F(Win32ShellTest, AnOverlayWhoseCompositionCannotBeMadeGoesAndSaysWhy) {
    // Wine's DirectComposition makes no device: the real attachment fails, as it would on a broken graphics stack.
    shell_->set_composition(attach_direct_composition);
    auto& view = fake<testing::FakeComposition>();
    // Creation still succeeds, because composition is attached only once the view arrives; the
    // failure shows after complete_composition below.
    const HWND overlay = create_overlay();
    ASSERT_NE(overlay, nullptr);
    const std::string label = label_of(overlay);
    environment_.complete_composition(view);
    pump(50);
    EXPECT_FALSE(IsWindow(overlay));
    EXPECT_FALSE(shell_->has_window(label));
    ASSERT_EQ(view_failures_.size(), 1u);
    EXPECT_EQ(view_failures_[0].rfind(label + ": DirectComposition: ", 0), 0u) << view_failures_[0];
    EXPECT_TRUE(view.controller.closed);
    // Composition is attached before the page is loaded, so a failed attachment leaves no
    // navigation behind.
    EXPECT_TRUE(view.controller.view.navigations.empty());
}

TEST_F(Win32ShellTest, MainWindowKeepsAWindowedViewWithItsMenus) {
    ASSERT_TRUE(shell_->create_window(config_.main_window).ok());
    auto& view = fake<testing::FakeController>();
    environment_.complete_controller(view);
    EXPECT_TRUE(environment_.composition_requests.empty());
    EXPECT_TRUE(view.view.settings.context_menus);
    EXPECT_EQ(view.visibility, std::vector<BOOL>{TRUE});
    // A sent message returns only after the window has handled it, so the view's closing can be
    // checked without pumping.
    SendMessageW(hwnd(shell_->native_handle("main").value()), WM_CLOSE, 0, 0);
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(view.parent_alive_at_close);
}

TEST_F(Win32ShellTest, PointerReachesTheViewOnlyInsideTheRegionWithItsKindKeysAndClientPoint) {
    auto& view = fake<testing::FakeComposition>();
    // The rectangle is given as left, top, width and height, so it covers x from 10 to 59 and y
    // from 10 to 39. The cases use both extreme corners: (10, 10) and (59, 39) are still inside.
    const HWND overlay = shown_overlay(view, {HitRect{10, 10, 50, 30}});
    ASSERT_NE(overlay, nullptr);
    POINT origin{0, 0};
    // Button and move messages carry client coordinates, while wheel messages carry screen
    // coordinates. The origin turns a client point into the screen point that a wheel case needs,
    // and the view must still receive the client point.
    ClientToScreen(overlay, &origin);
    const auto at = [](int x, int y) { return MAKELPARAM(x, y); };
    const auto screen = [&](int x, int y) { return MAKELPARAM(origin.x + x, origin.y + y); };
    using K = COREWEBVIEW2_MOUSE_EVENT_KIND;
    using V = COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS;
    struct Case {
        const char* what;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        // What the view must receive: kind, keys, data and client point; an empty value means that
        // nothing may arrive. The data comes from the high word of wparam: a wheel turn of -120
        // must keep its sign when widened to 32 bits, and a side button arrives as XBUTTON2.
        std::optional<testing::ForwardedInput> expected;
    };
    // The cases run in order against one window and depend on each other. The press at (59, 39)
    // starts a capture, so the move and the release at (300, 250) are forwarded although they lie
    // outside the region. After that release the same point is dropped again.
    const std::vector<Case> cases = {
        {"move inside", WM_MOUSEMOVE, MK_SHIFT, at(20, 15),
         testing::ForwardedInput{
             COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_SHIFT, 0, {20, 15}}},
        {"move outside the region", WM_MOUSEMOVE, 0, at(200, 200), std::nullopt},
        {"right button outside", WM_RBUTTONDOWN, MK_RBUTTON, at(5, 5), std::nullopt},
        {"press inside", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at(59, 39),
         testing::ForwardedInput{
             K::COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOWN, static_cast<V>(MK_LBUTTON | MK_CONTROL), 0, {59, 39}}},
        {"dragged outside while pressed", WM_MOUSEMOVE, MK_LBUTTON, at(300, 250),
         testing::ForwardedInput{
             COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_LEFT_BUTTON, 0, {300, 250}}},
        {"released outside", WM_LBUTTONUP, 0, at(300, 250),
         testing::ForwardedInput{
             COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_UP, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {300, 250}}},
        {"moved outside once released", WM_MOUSEMOVE, 0, at(300, 250), std::nullopt},
        {"wheel over the region, screen point", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), screen(30, 20),
         testing::ForwardedInput{COREWEBVIEW2_MOUSE_EVENT_KIND_WHEEL,
                                 COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE,
                                 static_cast<UINT32>(-120),
                                 {30, 20}}},
        {"wheel outside", WM_MOUSEWHEEL, MAKEWPARAM(0, 120), screen(100, 100), std::nullopt},
        {"horizontal wheel", WM_MOUSEHWHEEL, MAKEWPARAM(0, 240), screen(11, 11),
         testing::ForwardedInput{COREWEBVIEW2_MOUSE_EVENT_KIND_HORIZONTAL_WHEEL,
                                 COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE,
                                 240,
                                 {11, 11}}},
        {"second side button", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), at(12, 12),
         testing::ForwardedInput{COREWEBVIEW2_MOUSE_EVENT_KIND_X_BUTTON_UP,
                                 COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE,
                                 XBUTTON2,
                                 {12, 12}}},
        {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, at(10, 10),
         testing::ForwardedInput{COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOUBLE_CLICK,
                                 COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_LEFT_BUTTON,
                                 0,
                                 {10, 10}}},
        {"release", WM_LBUTTONUP, 0, at(10, 10),
         testing::ForwardedInput{
             COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_UP, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {10, 10}}},
        {"pointer left", WM_MOUSELEAVE, 0, 0,
         testing::ForwardedInput{
             COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {0, 0}}},
        {"not a pointer message", WM_KEYDOWN, VK_SPACE, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so the comparison shows that a message gave exactly one input,
        // or none.
        view.inputs.clear();
        // Sending calls the window procedure directly and passes by the system's own hit test
        // against the region. Points outside must therefore be dropped by the shell itself.
        SendMessageW(overlay, c.message, c.wparam, c.lparam);
        if (c.expected) {
            EXPECT_EQ(view.inputs, std::vector<testing::ForwardedInput>{*c.expected}) << c.what;
        } else {
            EXPECT_TRUE(view.inputs.empty()) << c.what;
        }
        // Capture keeps the pointer with the overlay during a drag beyond its region. It must be
        // given up on release, or the table would get no more clicks.
        if (c.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(GetCapture(), overlay) << c.what;
        } else if (c.message == WM_LBUTTONUP) {
            EXPECT_EQ(GetCapture(), nullptr) << c.what;
        }
    }

    // The view's cursor is the window's.
    view.cursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    ASSERT_TRUE(view.cursor_changed);
    // The event carries no cursor, so the shell has to read it from the view and use it when
    // WM_SETCURSOR next arrives for the client area.
    view.cursor_changed->Invoke(&view, nullptr);
    SendMessageW(overlay, WM_SETCURSOR, reinterpret_cast<WPARAM>(overlay), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), view.cursor);
}

TEST_F(Win32ShellTest, ACrashedRendererGetsItsViewAndPageBackOtherFailuresChangeNothing) {
    auto& first = fake<testing::FakeComposition>();
    const HWND overlay = shown_overlay(first, {});
    ASSERT_NE(overlay, nullptr);
    testing::FakeProcessFailed gpu;
    gpu.kind = COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
    // The loss of the GPU process must neither close the view nor ask for another one, so the
    // count stays at the one request made at creation.
    first.controller.view.process_failed->Invoke(&first.controller.view, &gpu);
    pump(50);
    EXPECT_EQ(environment_.composition_requests.size(), 1u);
    EXPECT_FALSE(first.controller.closed);

    testing::FakeProcessFailed renderer;
    first.controller.view.process_failed->Invoke(&first.controller.view, &renderer);
    pump(50);
    EXPECT_TRUE(first.controller.closed);
    // The second request names the same window: only the view is replaced, while the overlay keeps
    // its handle, place and label.
    ASSERT_EQ(environment_.composition_requests, (std::vector<HWND>{overlay, overlay}));
    auto& second = fake<testing::FakeComposition>();
    environment_.complete_composition(second);
    // The new view starts empty, so the shell has to load the same address again, and must set its
    // visibility to match the window that is already shown.
    EXPECT_EQ(second.controller.view.navigations, first.controller.view.navigations);
    EXPECT_EQ(second.controller.visibility, std::vector<BOOL>{TRUE});  // the window is shown
    EXPECT_TRUE(shell_->has_window(label_of(overlay)));
}

TEST_F(Win32ShellTest, TheBrowserProcessEndingMakesEveryViewAnewInANewEnvironment) {
    // Holding the handlers in ComPtr keeps them alive after the factory returns, so the test can
    // answer each request when it chooses.
    std::vector<ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>> asked;
    shell_->set_environment_factory([&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        asked.emplace_back(handler);
        // S_OK says only that the request was accepted; whether there is a new environment is told
        // later through the handler.
        return S_OK;
    });
    ASSERT_TRUE(shell_->create_window(config_.main_window).ok());
    auto& main_view = fake<testing::FakeController>();
    environment_.complete_controller(main_view);
    auto& overlay_view = fake<testing::FakeComposition>();
    const HWND overlay = shown_overlay(overlay_view, {});
    ASSERT_NE(overlay, nullptr);

    testing::FakeProcessFailed browser;
    browser.kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    main_view.view.process_failed->Invoke(&main_view.view, &browser);  // every view hears of it
    overlay_view.controller.view.process_failed->Invoke(&overlay_view.controller.view, &browser);
    pump(50);
    // Both views reported the same ended process, yet only one new environment may be asked for.
    // Without that folding, each open window would start its own.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(main_view.closed);
    EXPECT_TRUE(overlay_view.controller.closed);

    auto& renewed = fake<testing::FakeEnvironment>();
    // The shell now asks the new environment for a view for each window that is still open, of the
    // same kind as before: windowed for the main window, composition for the overlay.
    asked[0]->Invoke(S_OK, &renewed);
    EXPECT_EQ(renewed.controller_requests, std::vector<HWND>{hwnd(shell_->native_handle("main").value())});
    EXPECT_EQ(renewed.composition_requests, std::vector<HWND>{overlay});
    EXPECT_TRUE(view_failures_.empty());

    // The new engine ends too and none can be made: every window goes, the failure told for each.
    auto& main_again = fake<testing::FakeController>();
    renewed.complete_controller(main_again);
    // Only the main view was completed in the new environment; the overlay's request is still
    // waiting. One report is enough to renew all windows, including one that has no view yet.
    main_again.view.process_failed->Invoke(&main_again.view, &browser);
    pump(50);
    ASSERT_EQ(asked.size(), 2u);
    asked[1]->Invoke(E_FAIL, nullptr);
    pump(50);
    EXPECT_FALSE(shell_->has_window("main"));
    EXPECT_FALSE(IsWindow(overlay));
    // One failure each for the main window and the overlay.
    EXPECT_EQ(view_failures_.size(), 2u);
}

TEST_F(Win32ShellTest, EditingModeTakesTheForegroundFromAnotherProcessTableOnlyForTheNoteAndGivesItBack) {
    ForeignTable table(L"Table étrangère");
    ASSERT_NE(table.window(), nullptr);
    DWORD owner_process = 0;
    GetWindowThreadProcessId(table.window(), &owner_process);
    // Proves that the table really belongs to another process. Within a single process the rules
    // for taking the foreground are looser, and the test would show little.
    ASSERT_NE(owner_process, GetCurrentProcessId());
    SetForegroundWindow(table.window());
    pump(100);
    auto& view = fake<testing::FakeComposition>();
    const HWND overlay = shown_overlay(view, {HitRect{10, 10, 50, 30}}, table.window(), "Table étrangère");
    ASSERT_NE(overlay, nullptr);
    const std::string label = label_of(overlay);
    EXPECT_EQ(GetWindow(overlay, GW_OWNER), table.window());
    EXPECT_EQ(GetForegroundWindow(), table.window());

    // Real clicks: beside the markers the system gives it to the table, on a marker our window gets it and
    // forwards it; the table keeps the foreground either way.
    const auto click_at = [&](int x, int y) {
        // The point is given in the overlay's client coordinates and turned into screen
        // coordinates, which SetCursorPos expects.
        POINT point{x, y};
        ClientToScreen(overlay, &point);
        SetCursorPos(point.x, point.y);
        INPUT click[2]{};
        click[0].type = click[1].type = INPUT_MOUSE;
        click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        // SendInput goes through the system's real hit test, unlike SendMessage, so the region
        // itself decides whether the overlay or the table below gets the click.
        SendInput(2, click, sizeof(INPUT));
        pump(300);
        bool pressed = false;
        // The inputs are not cleared between clicks, so this tells whether any press has arrived
        // so far. The click outside the region must therefore come before the one inside it.
        for (const auto& input : view.inputs) pressed |= input.kind == COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOWN;
        return pressed;
    };
    // (300, 200) lies outside the region, which ends at x 59 and y 39, so the overlay sees
    // nothing; (20, 20) lies inside it.
    EXPECT_FALSE(click_at(300, 200));
    EXPECT_TRUE(click_at(20, 20));
    EXPECT_EQ(GetForegroundWindow(), table.window());
    EXPECT_EQ(SendMessageW(overlay, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table.window()),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);

    // During editing a click on the overlay may activate it, so the answer changes to MA_ACTIVATE,
    // and it goes back to MA_NOACTIVATE once the note is finished.
    ASSERT_TRUE(set_overlay_editing(*shell_, *native_, label, true).ok());
    pump(200);
    EXPECT_EQ(GetForegroundWindow(), overlay);
    EXPECT_EQ(SendMessageW(overlay, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table.window()),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_ACTIVATE);

    ASSERT_TRUE(set_overlay_editing(*shell_, *native_, label, false).ok());
    pump(200);
    EXPECT_EQ(GetForegroundWindow(), table.window());
    EXPECT_EQ(SendMessageW(overlay, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table.window()),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
}

TEST_F(Win32ShellTest, RefusesLabelsOutsideTheAlphabetAndDuplicates) {
    WindowAttributes attributes = config_.main_window;
    // The space makes the label invalid. Neither this refusal nor that of the duplicate may leave
    // an entry behind, so in the end only "main" is listed.
    attributes.label = "overlay-1 2";
    EXPECT_EQ(shell_->create_window(attributes).error(), invalid_label_text);
    attributes.label = "main";
    ASSERT_TRUE(shell_->create_window(attributes).ok());
    EXPECT_EQ(shell_->create_window(attributes).error(), "a window labelled `main` already exists");
    EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(Win32ShellTest, TasksPostedFromOtherThreadsRunOnTheLoopAndExitEndsIt) {
    std::thread::id ran_on;
    std::thread poster([&] {
        shell_->post_to_loop([&] { ran_on = std::this_thread::get_id(); });
        // Requested after the task from the same thread, so the task must run before the loop
        // ends; otherwise ran_on would still hold no thread.
        shell_->request_exit(7);
    });
    const int code = shell_->run();
    poster.join();
    EXPECT_EQ(code, 7);
    // ran_on is written by the loop on this very thread and read here after run has returned, so
    // it needs no lock.
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(Win32ShellTest, TheSessionEndRunsTheEndOnce) {
    ASSERT_TRUE(shell_->create_window(config_.main_window).ok());
    int ended = 0;
    shell_->set_session_end([&] { ++ended; });
    const HWND main = hwnd(shell_->native_handle("main").value());
    SendMessageW(main, WM_ENDSESSION, FALSE, 0);  // the end was cancelled
    EXPECT_EQ(ended, 0);
    SendMessageW(main, WM_ENDSESSION, TRUE, 0);
    // The repeated message must not run the callback again, so the count stays at 1.
    SendMessageW(main, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace velarin
