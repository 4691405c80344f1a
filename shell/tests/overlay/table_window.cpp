// A stand-in poker table for the overlay end-to-end tests, and an X inspector for their checks.
//   table_window table TITLE X Y WIDTH HEIGHT   shows a window; prints "READY <xid>", then "CLICK <x> <y>" per click
//                                               and "KEY <keysym>" per key pressed while it has the keyboard
//   table_window inspect XID                    prints one JSON line about that window and the desktop
//   table_window active                         prints the active window (_NET_ACTIVE_WINDOW), 0 for none
//   table_window keyboard                       prints the top-level window holding the keyboard focus, 0 for none
//   table_window pixel X Y                      prints the colour the screen shows at that point, as #rrggbb
//   table_window moves XID MILLISECONDS         prints how many requests to move, size or restack that window any
//                                               program sent in that time
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shape.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Xlib's default handler ends the process on a protocol error. With this one installed, a request
// about a vanished window simply fails and the caller goes on with its fallback value.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Gives the first item of a 32-bit property. A missing property, another type and a stored zero
// all come back as 0, so callers cannot tell them apart.
unsigned long window_property(Display* display, Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Success alone does not prove there is a value: an absent property or a type mismatch also
    // returns Success, with no items. Hence the checks on count and format.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, type, &actual, &format,
                           &count, &remaining, &data) == Success &&
        data && count >= 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// Searches the first 4096 items of a 32-bit list property; an item further on counts as absent.
bool list_property_has(Display* display, Window window, const char* name, Atom type, unsigned long item) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
                           &count, &remaining, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of long, 8 bytes each on 64-bit Linux, so
        // reading it as 32-bit integers would give wrong items.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = items[i] == item;
    }
    if (data) XFree(data);
    return found;
}

// None means either that the query failed or that the window is the root, which has no parent.
// Climbing loops rely on it to end.
Window parent_of(Display* display, Window window) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    return parent;
}

// The child of the root holding the window (a window manager's frame, or the window itself).
Window top_level_of(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    // For a client inside a frame the climb goes client, frame, root and returns the frame. If a
    // parent cannot be read, the window reached so far is returned.
    for (Window current = window;;) {
        const Window parent = parent_of(display, current);
        if (parent == root || parent == None) return current;
        current = parent;
    }
}

// Where the window's top-level lies in the stacking order, 0 at the bottom; -1 when it is not there.
long stack_index(Display* display, Window window) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
    const Window top = top_level_of(display, window);
    long index = -1;
    // XQueryTree lists children from bottom to top, so the position in the array is the stacking
    // position. The loop ends at the first match, once index is no longer negative.
    for (unsigned int i = 0; i < count && index < 0; ++i)
        if (children[i] == top) index = i;
    if (children) XFree(children);
    return index;
}

// Two rectangles give "[[0,0,4,4],[10,10,1,1]]", and none gives "[]". The list must be freed here,
// as Xlib allocates it.
std::string shape_json(Display* display, Window window, int kind) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        // The longest item, ",[-32768,-32768,65535,65535]", has 28 characters, so nothing is cut
        // off.
        char item[96];
        std::snprintf(item, sizeof item, "%s[%d,%d,%d,%d]", i ? "," : "", rects[i].x, rects[i].y, rects[i].width,
                      rects[i].height);
        json += item;
    }
    if (rects) XFree(rects);
    return json + "]";
}

// Reports a missing window as a normal answer, with exists false and exit code 0. The error
// handler goes in first because the window may be absent or vanish between two queries.
int inspect(Display* display, Window window) {
    XSetErrorHandler(ignore_errors);
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
    Window owner = None;
    XGetTransientForHint(display, window, &owner);
    XWMHints* hints = XGetWMHints(display, window);
    // Without hints, or without the InputHint flag, a window counts as accepting input. Only an
    // explicit input value of 0 makes this false.
    const bool accepts_input = !hints || !(hints->flags & InputHint) || hints->input;
    const bool urgent = hints && (hints->flags & XUrgencyHint);
    if (hints) XFree(hints);
    const Window root = DefaultRootWindow(display);
    const bool listed = list_property_has(display, root, "_NET_CLIENT_LIST", XA_WINDOW, window) ||
                        list_property_has(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, window);
    const bool demands_attention = list_property_has(display, window, "_NET_WM_STATE", XA_ATOM,
                                                     XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    int x = 0, y = 0;
    Window child = None;
    // Translating the window's own origin gives its place on the screen. The x and y in its
    // attributes are relative to its parent, which may be a frame.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::printf(
        "{\"exists\":%s,\"viewable\":%s,\"owner\":%lu,\"acceptsInput\":%s,\"x\":%d,\"y\":%d,\"width\":%d,"
        "\"height\":%d,\"wmState\":%lu,\"active\":%lu,\"listed\":%s,\"urgent\":%s,\"demandsAttention\":%s,"
        "\"overrideRedirect\":%s,\"stackIndex\":%ld,\"bounding\":%s,\"input\":%s}\n",
        exists ? "true" : "false", exists && attributes.map_state == IsViewable ? "true" : "false", owner,
        accepts_input ? "true" : "false", x, y, attributes.width, attributes.height,
        window_property(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False)),
        window_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW),
        listed ? "true" : "false", urgent ? "true" : "false", demands_attention ? "true" : "false",
        exists && attributes.override_redirect ? "true" : "false", stack_index(display, window),
        shape_json(display, window, ShapeBounding).c_str(), shape_json(display, window, ShapeInput).c_str());
    return 0;
}

// Runs until the process is ended from outside, as the event loop has no exit. Output follows the
// event order, with READY printed once for the first MapNotify.
int table(Display* display, const char* title, int x, int y, int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x1f6b3a;  // baize green
    // StructureNotifyMask brings the MapNotify that READY depends on. It is set at creation,
    // before the window is mapped, so that event cannot be missed.
    attributes.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XSizeHints size{};
    // These flags mark the position as asked for, so that a window manager has reason to keep it
    // instead of choosing its own.
    size.flags = USPosition | PPosition;
    size.x = x;
    size.y = y;
    XSetWMNormalHints(display, window, &size);
    // This property carries the title as UTF-8 with its length in bytes; XStoreName then sets the
    // older WM_NAME for programs that read that one.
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
            // XPending comes before poll because events already in Xlib's queue would not wake a
            // wait on the socket. A quiet half second leads to another map request.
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
            // Index 0 is the key without modifiers, so Shift with A is reported as a. A keysym
            // without a name is printed as a question mark.
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::printf("KEY %s\n", name ? name : "?");
        }
        // Output to a pipe is buffered in blocks; without the flush a waiting test would not see
        // READY or CLICK in time.
        std::fflush(stdout);
    }
}

// The point must lie on the screen. Outside it the server answers with an error, and this mode
// keeps Xlib's default handler, which ends the program.
int pixel(Display* display, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 1;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Keeps the low 24 bits and pads to six digits: 0x1f6b3a prints as #1f6b3a on a visual with
    // red in the high byte.
    std::printf("#%06lx\n", value & 0xffffff);
    return 0;
}

// Watches the requests of every client with the RECORD extension.
int moves(Display* control, Window window, int milliseconds) {
    // Recording takes two connections: this one is occupied by the stream of intercepted data,
    // while control creates, disables and frees the context.
    Display* data = XOpenDisplay(nullptr);
    if (!data) return 1;
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_ConfigureWindow;
    range->core_requests.last = X_ConfigureWindow;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    // Requests on separate connections have no fixed order, so the server must have created the
    // context before the other connection enables it.
    XSync(control, False);
    struct Watch {
        Window window;
        int count;
    } watch{window, 0};
    // Captures nothing, so it can be passed as a C callback; the counter arrives through the
    // closure pointer.
    const auto seen = [](XPointer closure, XRecordInterceptData* intercepted) {
        auto* watched = reinterpret_cast<Watch*>(closure);
        // data_len counts 4-byte units, so 3 units make the 12 bytes of a ConfigureWindow request.
        // Records of other categories, such as the start of data, carry no request and are passed
        // over.
        if (intercepted->category == XRecordFromClient && intercepted->data_len * 4 >= sz_xConfigureWindowReq) {
            std::uint32_t target = 0;  // the request's window, after its type, unused byte and length
            std::memcpy(&target, intercepted->data + 4, sizeof target);
            // Counts requests, even those that leave the window where it was.
            if (target == watched->window) ++watched->count;
        }
        // The callback owns each record, including those it did not count, and has to free it.
        XRecordFreeData(intercepted);
    };
    // Returns at once and keeps the address of watch for later callbacks, so watch has to live
    // until the last replies are processed.
    if (!XRecordEnableContextAsync(data, context, seen, reinterpret_cast<XPointer>(&watch))) return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        XRecordProcessReplies(data);
        pollfd connection{ConnectionNumber(data), POLLIN, 0};
        // The 20 ms limit makes the loop look at the clock again even when no data arrives.
        poll(&connection, 1, 20);
    }
    XRecordDisableContext(control, context);
    XSync(control, False);
    // Requests recorded just before the stop may still be waiting on the data connection; this
    // pass adds them before the count is printed.
    XRecordProcessReplies(data);
    XRecordFreeContext(control, context);
    XCloseDisplay(data);
    std::printf("%d\n", watch.count);
    return 0;
}

}  // namespace

// Exit code 0 means an answer was printed, 1 that the display or a query failed, 2 that the
// arguments fit no mode. Each mode requires its exact argument count.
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
    if (mode == "keyboard" && argc == 2) {
        XSetErrorHandler(ignore_errors);
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // the managed window inside a frame, else the top-level window itself (an overlay)
        Window holder = None;
        // The focus may be None or PointerRoot, which are not windows to climb from. From an inner
        // child the climb stops at the first window with WM_STATE, giving the client and not its
        // frame. An unmanaged overlay has no WM_STATE and is found as a direct child of the root.
        for (Window current = focus; current != None && current != PointerRoot && holder == None;) {
            if (window_property(display, current, "WM_STATE", XInternAtom(display, "WM_STATE", False)) != 0 ||
                parent_of(display, current) == DefaultRootWindow(display))
                holder = current;
            current = parent_of(display, current);
        }
        std::printf("%lu\n", holder);
        return 0;
    }
    // Base 0 accepts decimal, as READY prints it, and hexadecimal with 0x.
    if (mode == "inspect" && argc == 3) return inspect(display, std::strtoul(argv[2], nullptr, 0));
    if (mode == "table" && argc == 7)
        return table(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    if (mode == "pixel" && argc == 4) return pixel(display, std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "moves" && argc == 4)
        return moves(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: table_window table TITLE X Y WIDTH HEIGHT | inspect XID | active | keyboard | "
                         "pixel X Y | moves XID MILLISECONDS\n");
    return 2;
}
