// The Windows shell's windows, real ones under Wine: the web views come from a fake environment, since no
// WebView2 runtime runs here.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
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
    auto outcome = std::async(std::launch::async, std::move(work));
    while (outcome.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pump(10);
    return outcome.get();
}

struct RecordedEvents : ShellEvents {
    std::vector<std::string> destroyed;
    void on_page_message(const std::string&, std::string_view, std::function<void(std::string)> answer) override {
        answer("{}");
    }
    void on_window_destroyed(const std::string& label) override { destroyed.push_back(label); }
};

class Win32ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = testing::register_table_class(L"VelarinShellTestTable");
        ASSERT_TRUE(registered);
        auto parsed = parse_app_config(embedded_config_text());
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        config_ = parsed.value();
        auto created = Win32Shell::create(config_, embedded_assets());
        ASSERT_TRUE(created.ok()) << created.error();
        shell_ = std::move(created.value());
        shell_->set_events(events_);
        shell_->set_environment(&environment_);
        native_ = make_win32_native_windows();
        table_ = CreateWindowExW(0, L"VelarinShellTestTable", L"Table 1", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                 640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(table_, nullptr);
        SetForegroundWindow(table_);
        pump(200);
    }

    void TearDown() override {
        shell_.reset();
        if (IsWindow(table_)) DestroyWindow(table_);
        pump(50);
    }

    // The overlay of the table, made by the overlay command as the main page asks for it.
    HWND create_overlay() {
        const std::string label = "overlay-" + std::to_string(handle_of(table_));
        const Result<void> created = off_the_loop([&] {
            return create_table_overlay(*shell_, *native_, {label, handle_of(table_), "Table 1", "Velarin — T1"});
        });
        EXPECT_TRUE(created.ok()) << created.error();
        auto handle = shell_->native_handle(label);
        return handle ? hwnd(handle.value()) : nullptr;
    }

    AppConfig config_;
    testing::FakeEnvironment environment_;
    RecordedEvents events_;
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
    EXPECT_EQ(GetAncestor(overlay, GA_ROOT), overlay);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CHILD | WS_VISIBLE | WS_THICKFRAME | WS_CAPTION));
    EXPECT_TRUE(extended & WS_EX_NOACTIVATE);
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(extended & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(overlay, region), NULLREGION);
    DeleteObject(region);
    EXPECT_EQ(environment_.controller_requests, std::vector<HWND>{overlay});

    const std::string label = "overlay-" + std::to_string(handle_of(table_));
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
    EXPECT_EQ(
        SendMessageW(overlay, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(table_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
        MA_NOACTIVATE);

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
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_FALSE(extended & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(shell_->title("main").value(), "Velarin");
    const double scale = shell_->scale_factor("main").value();
    const WindowGeometry inner = shell_->inner_geometry("main").value();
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
    environment_.controller_result = E_FAIL;
    const Result<void> refused = shell_->create_window(attributes);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("`refused`"), std::string::npos) << refused.error();
    EXPECT_FALSE(shell_->has_window("refused"));
    EXPECT_EQ(FindWindowW(L"VelarinWindow", L"Velarin refused"), nullptr);
    EXPECT_TRUE(events_.destroyed.empty());

    // Refused later, when the runtime answers: the window goes and its end is reported.
    environment_.controller_result = S_OK;
    attributes.label = "late";
    ASSERT_TRUE(shell_->create_window(attributes).ok());
    ASSERT_EQ(environment_.pending.size(), 1u);
    environment_.pending.front()->Invoke(E_FAIL, nullptr);
    pump(50);
    EXPECT_FALSE(shell_->has_window("late"));
    EXPECT_EQ(events_.destroyed, std::vector<std::string>{"late"});
}

TEST_F(Win32ShellTest, RefusesLabelsOutsideTheAlphabetAndDuplicates) {
    WindowAttributes attributes = config_.main_window;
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
        shell_->request_exit(7);
    });
    const int code = shell_->run();
    poster.join();
    EXPECT_EQ(code, 7);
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
    SendMessageW(main, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace velarin
