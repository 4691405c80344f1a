// Prints how long the overlay commands take over user32/gdi32 (under Wine here): set_overlay_regions with 1, 16
// and 256 rectangles, and overlay_at_cursor (median and 95th percentile over many calls).
#include <windows.h>

#include <cstdio>

#include "overlay_commands.hpp"
#include "fake_window_shell.hpp"
#include "overlay_figures.hpp"
#include "overlay_window.hpp"
#include "win32_native_windows.hpp"

using namespace velarin;

int main() {
    WNDCLASSW table_class{};
    table_class.lpfnWndProc = DefWindowProcW;
    table_class.hInstance = GetModuleHandleW(nullptr);
    table_class.lpszClassName = L"VelarinBenchTable";
    RegisterClassW(&table_class);
    HWND table = CreateWindowExW(0, L"VelarinBenchTable", L"Table", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 800,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto overlay = OverlayWindow::create(reinterpret_cast<std::intptr_t>(table), "Velarin", 800, 700);
    if (!table || !overlay) {
        std::fprintf(stderr, "cannot create the windows\n");
        return 1;
    }
    ShowWindow(reinterpret_cast<HWND>(overlay.value()->handle()), SW_SHOWNOACTIVATE);
    auto native = make_win32_native_windows();
    testing::FakeWindowShell shell;
    shell.add_window("overlay-1", overlay.value()->handle());

    testing::report_overlay_figures("Win32 ", 1000, shell, *native, [] { SetCursorPos(10, 10); });
    return 0;
}
