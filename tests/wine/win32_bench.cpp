// Prints how long the overlay commands take over user32/gdi32 (under Wine here): set_overlay_regions with 1, 16
// and 256 rectangles, and overlay_at_cursor (median and 95th percentile over many calls).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/overlay_commands.hpp"
#include "fake_window_shell.hpp"
#include "platform/win32/overlay_window.hpp"
#include "platform/win32/win32_native_windows.hpp"

using namespace velarin;

namespace {

void report(const char* name, int calls, const std::function<bool()>& call) {
    std::vector<double> micros;
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!call()) {
            std::printf("%-44s failed\n", name);
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%-44s median %8.1f us   p95 %8.1f us   (%d calls)\n", name, micros[micros.size() / 2],
                micros[micros.size() * 95 / 100], calls);
}

}  // namespace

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

    for (const int count : {1, 16, 256}) {
        std::vector<HitRect> rects;
        for (int i = 0; i < count; ++i) rects.push_back({(i % 16) * 50, (i / 16) * 40, 44, 30});
        char name[64];
        std::snprintf(name, sizeof name, "Win32 set_overlay_regions, %d rectangle%s", count, count == 1 ? "" : "s");
        report(name, 1000, [&] { return set_overlay_regions(shell, *native, "overlay-1", rects).ok(); });
    }
    SetCursorPos(10, 10);
    report("Win32 overlay_at_cursor", 1000, [&] { return overlay_at_cursor(shell, *native, "overlay-1").ok(); });
    return 0;
}
