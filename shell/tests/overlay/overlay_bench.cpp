// Prints how long the overlay commands take on a real X server: set_overlay_regions with 1, 16 and 256
// rectangles, and overlay_at_cursor (median and 95th percentile over many calls).
#include <X11/Xlib.h>

#include <cstdio>

#include "overlay_commands.hpp"
#include "fake_window_shell.hpp"
#include "overlay_figures.hpp"
#include "x11_native_windows.hpp"

using namespace velarin;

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
    XSync(display, False);

    testing::FakeWindowShell shell;
    shell.add_window("overlay-1", static_cast<NativeHandle>(window));
    testing::report_overlay_figures("", 2000, shell, native, [&] {
        XWarpPointer(display, None, window, 0, 0, 0, 0, 10, 10);
        XSync(display, False);
    });

    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
