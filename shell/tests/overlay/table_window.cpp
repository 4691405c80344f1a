// A stand-in poker table for the overlay end-to-end tests, and an X inspector for their checks.
//   table_window table TITLE X Y WIDTH HEIGHT   shows a window; prints "READY <xid>", then "CLICK <x> <y>" per click
//                                               and "KEY <keysym>" per key pressed while it has the keyboard
//   table_window inspect XID                    prints one JSON line about that window and the desktop
//   table_window active                         prints the active window (_NET_ACTIVE_WINDOW), 0 for none
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }

unsigned long window_property(Display* display, Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, type, &actual, &format,
                           &count, &remaining, &data) == Success &&
        data && count >= 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

std::string shape_json(Display* display, Window window, int kind) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        char item[96];
        std::snprintf(item, sizeof item, "%s[%d,%d,%d,%d]", i ? "," : "", rects[i].x, rects[i].y, rects[i].width,
                      rects[i].height);
        json += item;
    }
    if (rects) XFree(rects);
    return json + "]";
}

int inspect(Display* display, Window window) {
    XSetErrorHandler(ignore_errors);
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
    Window owner = None;
    XGetTransientForHint(display, window, &owner);
    XWMHints* hints = XGetWMHints(display, window);
    const bool accepts_input = !hints || !(hints->flags & InputHint) || hints->input;
    if (hints) XFree(hints);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::printf(
        "{\"exists\":%s,\"viewable\":%s,\"owner\":%lu,\"acceptsInput\":%s,\"x\":%d,\"y\":%d,\"width\":%d,"
        "\"height\":%d,\"wmState\":%lu,\"active\":%lu,\"bounding\":%s,\"input\":%s}\n",
        exists ? "true" : "false", exists && attributes.map_state == IsViewable ? "true" : "false", owner,
        accepts_input ? "true" : "false", x, y, attributes.width, attributes.height,
        window_property(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False)),
        window_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW),
        shape_json(display, window, ShapeBounding).c_str(), shape_json(display, window, ShapeInput).c_str());
    return 0;
}

int table(Display* display, const char* title, int x, int y, int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x1f6b3a;  // baize green
    attributes.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XSizeHints size{};
    size.flags = USPosition | PPosition;
    size.x = x;
    size.y = y;
    XSetWMNormalHints(display, window, &size);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XStoreName(display, window, title);
    XMapWindow(display, window);
    XFlush(display);
    bool ready = false;
    for (;;) {
        // A window manager that is still starting up may drop the map request: ask again until it is shown.
        while (!ready && !XPending(display)) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, 500) == 0) {
                XMapWindow(display, window);
                XFlush(display);
            }
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !ready) {
            ready = true;
            std::printf("READY %lu\n", window);
        } else if (event.type == ButtonPress) {
            std::printf("CLICK %d %d\n", event.xbutton.x, event.xbutton.y);
        } else if (event.type == KeyPress) {
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::printf("KEY %s\n", name ? name : "?");
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "active" && argc == 2) {
        std::printf("%lu\n", window_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW));
        return 0;
    }
    if (mode == "inspect" && argc == 3) return inspect(display, std::strtoul(argv[2], nullptr, 0));
    if (mode == "table" && argc == 7)
        return table(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    std::fprintf(stderr, "usage: table_window table TITLE X Y WIDTH HEIGHT | inspect XID | active\n");
    return 2;
}
