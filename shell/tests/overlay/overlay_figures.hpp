/*
 * Times a bool-returning call over and over with a steady clock, sorts the samples and prints two
 * of them by rank. The second function feeds that timer with rectangle lists of growing size, then
 * with the cursor query. A call that returns false ends its own report with a failed line, and
 * later reports still run. The cursor is placed after the region runs, when the 256-rectangle list
 * is the last one sent.
 */
#pragma once
// Shared by the X11 and Win32 figure programs: time a call many times, print its median and 95th percentile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hit_rect.hpp"
#include "native_windows.hpp"
#include "overlay_commands.hpp"
#include "window_shell.hpp"

namespace velarin::testing {

inline void report_timing(const std::string& name, int calls, const std::function<bool()>& call) {
    std::vector<double> micros;
    micros.reserve(calls);
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!call()) {
            std::printf("%-44s failed\n", name.c_str());
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // calls must be at least 1, as an empty list has no element to read. 2000 calls give indexes
    // 1000 and 1900.
    std::printf("%-44s median %8.1f us   p95 %8.1f us   (%d calls)\n", name.c_str(), micros[micros.size() / 2],
                micros[micros.size() * 95 / 100], calls);
}

// set_overlay_regions with 1, 16 and 256 rectangles, then overlay_at_cursor, on the window labelled overlay-1.
inline void report_overlay_figures(const std::string& prefix, int calls, WindowShell& shell, NativeWindows& native,
                                   const std::function<void()>& put_cursor_inside) {
    for (const int count : {1, 16, 256}) {
        std::vector<HitRect> rects;
        rects.reserve(static_cast<std::size_t>(count));
        // Index 17 is column 1, row 1, so x 50, y 40. The gaps keep rectangles apart, and 256 of
        // them span 794x630.
        for (int i = 0; i < count; ++i) rects.push_back({(i % 16) * 50, (i / 16) * 40, 44, 30});
        const std::string name =
            prefix + "set_overlay_regions, " + std::to_string(count) + (count == 1 ? " rectangle" : " rectangles");
        report_timing(name, calls, [&] { return set_overlay_regions(shell, native, "overlay-1", rects).ok(); });
    }
    put_cursor_inside();
    report_timing(prefix + "overlay_at_cursor", calls,
                  [&] { return overlay_at_cursor(shell, native, "overlay-1").ok(); });
}

}  // namespace velarin::testing
