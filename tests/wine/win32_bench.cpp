// Prints how long the overlay commands take over user32/gdi32 (under Wine here): set_overlay_regions with 1, 16
// and 256 rectangles, and overlay_at_cursor (median and 95th percentile over many calls).
#include <windows.h>

#include <cstdio>

#include "overlay_commands.hpp"
#include "fake_window_shell.hpp"
#include "overlay_figures.hpp"
#include "assets.hpp"
#include "config.hpp"
#include "win32_native_windows.hpp"
#include "win32_shell.hpp"

using namespace velarin;

// Times the commands on a real overlay window owned by a real table window. The windows have to
// exist first, because the measurements work on their handles.
int main() {
    WNDCLASSW table_class{};
    table_class.lpfnWndProc = DefWindowProcW;
    table_class.hInstance = GetModuleHandleW(nullptr);
    table_class.lpszClassName = L"VelarinBenchTable";
    RegisterClassW(&table_class);
    HWND table = CreateWindowExW(0, L"VelarinBenchTable", L"Table", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 800,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto config = parse_app_config(embedded_config_text());
    // A configuration error is repackaged as a failed shell result, so the single check of windows
    // below covers both steps.
    auto windows = config ? Win32Shell::create(config.value(), embedded_assets())
                          : Result<std::unique_ptr<Win32Shell>>(Error{config.error()});
    // The table's handle is passed as an integer to make it the overlay's owner. The overlay has
    // no frame and takes no focus.
    const WindowAttributes attributes{.label = "overlay-1",
                                      .url = "index.html?overlay=1",
                                      .title = "Velarin",
                                      .owner = reinterpret_cast<std::intptr_t>(table),
                                      .inner_width = 800,
                                      .inner_height = 700,
                                      .visible = true,
                                      .decorations = false,
                                      .shadow = false,
                                      .transparent = true,
                                      .resizable = false,
                                      .focused = false,
                                      .focusable = false,
                                      .taskbar = false};
    // The order of the tests matters: value() is reached only once windows is known to hold a
    // shell.
    if (!table || !windows || !windows.value()->create_window(attributes)) {
        std::fprintf(stderr, "cannot create the windows\n");
        return 1;
    }
    auto native = make_win32_native_windows();
    testing::FakeWindowShell shell;
    // The fake shell only supplies the label and handle; the handle is that of the real window, so
    // native calls reach user32.
    shell.add_window("overlay-1", windows.value()->native_handle("overlay-1").value());

    // The callback moves the real pointer to a fixed screen point, so the cursor's place does not
    // depend on the machine's state.
    testing::report_overlay_figures("Win32 ", 1000, shell, *native, [] { SetCursorPos(10, 10); });
    return 0;
}
