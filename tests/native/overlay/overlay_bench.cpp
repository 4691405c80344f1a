// Prints how long the overlay commands take on a real X server: set_overlay_regions with 1, 16 and 256
// rectangles, and overlay_at_cursor (median and 95th percentile over many calls).
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/overlay_commands.hpp"
#include "fake_window_shell.hpp"
#include "platform/x11/x11_native_windows.hpp"

using namespace velarin;

namespace {

// Times each call on its own and prints nothing but "failed" as soon as one returns false,
// dropping the samples so far. The count must be at least 1, since the median is read from the
// samples by index.
void report(const char* name, int calls, const std::function<bool()>& call) {
    std::vector<double> micros;
    micros.reserve(calls);
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!call()) {
            std::printf("%-36s failed\n", name);
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorting lets a percentile be read by position: with 2000 samples the median is index 1000
    // and the 95th percentile index 1900.
    std::sort(micros.begin(), micros.end());
    std::printf("%-36s median %8.1f us   p95 %8.1f us   (%d calls)\n", name, micros[micros.size() / 2],
                micros[micros.size() * 95 / 100], calls);
}

// Lays the rectangles out in rows of 16 with gaps between them. Number 17 lands at (50, 40); 256
// of them fill 16 rows and reach 794 by 630, still inside the 800 by 700 window.
std::vector<HitRect> grid_of(int count) {
    std::vector<HitRect> rects;
    for (int i = 0; i < count; ++i) rects.push_back({(i % 16) * 50, (i / 16) * 40, 44, 30});
    return rects;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    auto opened = open_x11_native_windows();
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 1;
    }
    NativeWindows& native = *opened.value();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 700, 0, 0, 0);
    XMapWindow(display, window);
    // Waits until the server has handled the creation and mapping, so the window exists before its
    // id is used below.
    XSync(display, False);

    testing::FakeWindowShell shell;
    shell.add_window("overlay-1", static_cast<NativeHandle>(window));
    for (const int count : {1, 16, 256}) {
        const std::vector<HitRect> rects = grid_of(count);
        char name[64];
        std::snprintf(name, sizeof name, "set_overlay_regions, %d rectangle%s", count, count == 1 ? "" : "s");
        report(name, 2000, [&] { return set_overlay_regions(shell, native, "overlay-1", rects).ok(); });
    }
    // Puts the pointer at (10, 10) in the window, within the first rectangle of the grid set last.
    XWarpPointer(display, None, window, 0, 0, 0, 0, 10, 10);
    XSync(display, False);
    report("overlay_at_cursor", 2000, [&] { return overlay_at_cursor(shell, native, "overlay-1").ok(); });

    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
