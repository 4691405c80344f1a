/*
 * Answers questions about windows and sets their shapes over one X connection. Calls made through
 * the NativeWindows interface that talk to the server take mutex_, which also guards error_code_,
 * the slot where the error trap puts asynchronous failures. A check therefore clears the slot,
 * lets the server answer and reads it again before the lock is released. Window handles from
 * callers are range-checked before they reach Xlib, and window trees are walked upwards to find a
 * top-level window and downwards to find the one at a point.
 */
#include "x11_native_windows.hpp"

#include "x11_error_trap.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace velarin {

namespace {

// XIDs have 29 significant bits; a larger handle would be cut on the wire and name another window.
constexpr NativeHandle max_xid = 0x1FFFFFFF;
// Shapes are 16-bit on the wire; nothing left of or above the window's origin shows anyway.
constexpr std::int32_t max_shape_coordinate = 32767;

// One property value, read in the constructor and freed with the object. Xlib reports a property
// of another type than the requested one with a count of 0, so the format and count decide whether
// there are items to read.
class XProperty {
public:
    XProperty(Display* display, Window window, Atom property, Atom type) {
        unsigned long remaining = 0;
        // The length is in 32-bit units: 1 << 16 of them let up to 256 KiB through, and a longer
        // value is cut there.
        if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &type_, &format_, &count_,
                               &remaining, &data_) != Success)
            data_ = nullptr;
    }
    ~XProperty() {
        if (data_) XFree(data_);
    }
    XProperty(const XProperty&) = delete;
    XProperty& operator=(const XProperty&) = delete;

    bool present() const { return data_ != nullptr && type_ != None; }
    Atom type() const { return type_; }
    int format() const { return format_; }
    unsigned long count() const { return count_; }
    const unsigned char* bytes() const { return data_; }
    // 32-bit items arrive as longs.
    const long* longs() const { return reinterpret_cast<const long*>(data_); }

private:
    Atom type_ = None;
    int format_ = 0;
    unsigned long count_ = 0;
    unsigned char* data_ = nullptr;
};

class X11NativeWindows final : public NativeWindows {
public:
    explicit X11NativeWindows(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        wm_state_ = atom("WM_STATE");
        net_wm_state_ = atom("_NET_WM_STATE");
        net_wm_state_hidden_ = atom("_NET_WM_STATE_HIDDEN");
        net_wm_name_ = atom("_NET_WM_NAME");
        utf8_string_ = atom("UTF8_STRING");
        net_active_window_ = atom("_NET_ACTIVE_WINDOW");
        // The trap keeps the address of error_code_, so the destructor must take the connection
        // out before this object goes.
        trap_x_errors(display_, &error_code_);
    }

    ~X11NativeWindows() override {
        for (const auto& [window, shape] : applied_) {
            XDestroyRegion(shape.drawn);
            XDestroyRegion(shape.input);
        }
        // Released before XCloseDisplay: once the connection's memory is freed, a new one may get
        // the same address and would match the old entry.
        release_x_errors(display_);
        XCloseDisplay(display_);
    }

    bool is_window(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        XWindowAttributes attributes;
        return valid_xid(window) && attributes_of(window, attributes);
    }

    bool is_visible(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        XWindowAttributes attributes;
        // IsViewable also needs every ancestor to be mapped; a mapped window in an unmapped parent
        // does not count.
        return valid_xid(window) && attributes_of(window, attributes) && attributes.map_state == IsViewable;
    }

    bool is_iconic(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        if (!valid_xid(window)) return false;
        // Two signs are accepted, since window managers differ: IconicState in WM_STATE, or the
        // hidden atom among the _NET_WM_STATE atoms.
        const XProperty state(display_, window, wm_state_, wm_state_);
        if (state.present() && state.format() == 32 && state.count() >= 1 && state.longs()[0] == IconicState)
            return true;
        const XProperty net_state(display_, window, net_wm_state_, XA_ATOM);
        if (!net_state.present() || net_state.format() != 32) return false;
        const long* atoms = net_state.longs();
        return std::find(atoms, atoms + net_state.count(), static_cast<long>(net_wm_state_hidden_)) !=
               atoms + net_state.count();
    }

    std::string window_text(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        if (!valid_xid(window)) return {};
        return title_utf8(window);
    }

    RegionHandle create_rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom) override {
        Region region = XCreateRegion();
        if (!region) return 0;
        // A rectangle from -50 to 200 becomes 0 to 200, and one from -50 to -10 collapses to 0 to
        // 0 and leaves the region empty, which is still a valid handle.
        const auto clamp = [](std::int32_t v) { return std::clamp(v, 0, max_shape_coordinate); };
        const std::int32_t x0 = clamp(left), y0 = clamp(top), x1 = clamp(right), y1 = clamp(bottom);
        if (x1 > x0 && y1 > y0) {
            XRectangle rect{static_cast<short>(x0), static_cast<short>(y0), static_cast<unsigned short>(x1 - x0),
                            static_cast<unsigned short>(y1 - y0)};
            XUnionRectWithRegion(&rect, region, region);
        }
        return reinterpret_cast<RegionHandle>(region);
    }

    // The union is written back into target; other is only read and stays with the caller.
    bool combine_region_or(RegionHandle target, RegionHandle other) override {
        Region into = reinterpret_cast<Region>(target);
        return XUnionRegion(into, reinterpret_cast<Region>(other), into) != 0;
    }

    // On success both regions belong to this object, which keeps or destroys them; on failure they
    // stay with the caller, who must still delete them.
    bool set_window_regions(NativeHandle window, RegionHandle drawn, RegionHandle input) override {
        std::lock_guard lock(mutex_);
        if (!valid_xid(window)) return false;
        const auto bounding = reinterpret_cast<Region>(drawn);
        const auto clicks = reinterpret_cast<Region>(input);
        const auto applied = applied_.find(static_cast<Window>(window));
        // The remembered pair is equal, so the new copies are surplus and go at once, without a
        // request.
        if (applied != applied_.end() && XEqualRegion(applied->second.drawn, bounding) &&
            XEqualRegion(applied->second.input, clicks)) {
            XDestroyRegion(bounding);
            XDestroyRegion(clicks);
            return true;
        }
        error_code_ = Success;
        // What shows is the bounding shape; what takes the pointer, the input shape within it.
        XShapeCombineRegion(display_, window, ShapeBounding, 0, 0, bounding, ShapeSet);
        XShapeCombineRegion(display_, window, ShapeInput, 0, 0, clicks, ShapeSet);
        // Shape requests return before the server has handled them; the sync brings their errors
        // into error_code_ before it is tested.
        XSync(display_, False);
        // The old record goes even when a request failed: one of the two shapes may have changed,
        // so the next call has to send both again.
        if (applied != applied_.end()) {
            XDestroyRegion(applied->second.drawn);
            XDestroyRegion(applied->second.input);
            applied_.erase(applied);
        }
        if (error_code_ != Success) return false;
        // Every overlay starts with an empty shape, and an empty shape is never remembered: a window created
        // under the id of a gone one always gets its first shape.
        if (XEmptyRegion(clicks) && XEmptyRegion(bounding)) {
            XDestroyRegion(bounding);
            XDestroyRegion(clicks);
        } else {
            applied_.emplace(static_cast<Window>(window), AppliedShape{bounding, clicks});
        }
        return true;
    }

    void delete_region(RegionHandle region) override { XDestroyRegion(reinterpret_cast<Region>(region)); }

    NativeHandle foreground_window() override {
        std::lock_guard lock(mutex_);
        // An overlay typing a note holds the keyboard without the window manager knowing it.
        if (const Window unmanaged = unmanaged_top_level_with_focus(); unmanaged != None)
            return static_cast<NativeHandle>(unmanaged);
        // The root property names the active window as the window manager sees it; a missing or
        // malformed one gives 0.
        const XProperty active(display_, root_, net_active_window_, XA_WINDOW);
        if (!active.present() || active.format() != 32 || active.count() < 1) return 0;
        return static_cast<NativeHandle>(static_cast<unsigned long>(active.longs()[0]));
    }

    NativeHandle owner(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        Window owner_window = None;
        if (!valid_xid(window) || !XGetTransientForHint(display_, window, &owner_window) || !sync_ok()) return 0;
        return static_cast<NativeHandle>(owner_window);
    }

    bool set_foreground(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        if (!valid_xid(window)) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = net_active_window_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // from a pager: window managers honour it without focus-stealing checks
        event.xclient.data.l[1] = CurrentTime;
        const Status sent =
            XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // This only proves that the server took the message, not that the window manager acted on
        // it.
        if (sent == 0 || !sync_ok()) return false;
        // The window manager never saw the keyboard leave the window it takes for the active one, so it may
        // not give it back: hand it over directly.
        if (unmanaged_top_level_with_focus() != None)
            XSetInputFocus(display_, static_cast<Window>(window), RevertToPointerRoot, CurrentTime);
        // Focusing a window that is not viewable is an X error, which this turns into false.
        return sync_ok();
    }

    std::optional<Point> cursor_position() override {
        std::lock_guard lock(mutex_);
        Window root_return = None, child = None;
        int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &window_x, &window_y, &mask)) {
            last_error_ = "Le pointeur est sur un autre écran";
            return std::nullopt;
        }
        return Point{root_x, root_y};
    }

    NativeHandle window_from_point(Point point) override {
        std::lock_guard lock(mutex_);
        // An answer of 0 (the pointer is over the bare root) is also final; the walk from the root
        // runs only without an answer.
        if (const auto under = window_under_pointer(point)) return *under;
        return window_at(root_, point);
    }

    NativeHandle root_ancestor(NativeHandle window) override {
        std::lock_guard lock(mutex_);
        if (!valid_xid(window)) return 0;
        // The top-level window is the client window the window manager manages (it carries WM_STATE), not the
        // frame it was reparented into; an unmanaged window stands for itself.
        Window current = static_cast<Window>(window);
        for (;;) {
            if (XProperty(display_, current, wm_state_, wm_state_).present()) return static_cast<NativeHandle>(current);
            Window root_return = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, current, &root_return, &parent, &children, &count)) return 0;
            if (children) XFree(children);
            if (parent == None || current == root_) return 0;
            // No window on the way up carried WM_STATE, so the search turns downwards: a frame
            // gives the client inside it, and a window without one is returned itself.
            if (parent == root_) return static_cast<NativeHandle>(managed_client_in(current).value_or(current));
            current = parent;
        }
    }

    // The point was on a window manager's frame (its border or title bar): the window is the client it holds.
    std::optional<Window> managed_client_in(Window frame) {
        // Expects mutex_ to be held: it is not recursive, so locking here would deadlock the
        // callers.
        std::vector<Window> level{frame};
        // Breadth first, so the client nearest the frame wins. Depth 0 is the frame itself, and
        // depths 1 to 3 are three levels of descendants; anything deeper is not looked at.
        for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (const Window window : level) {
                if (XProperty(display_, window, wm_state_, wm_state_).present()) return window;
                Window root_return = None, parent = None, *children = nullptr;
                unsigned int count = 0;
                if (!XQueryTree(display_, window, &root_return, &parent, &children, &count)) continue;
                next.insert(next.end(), children, children + count);
                if (children) XFree(children);
            }
            level = std::move(next);
        }
        return std::nullopt;
    }

    std::string last_error_text() override {
        std::lock_guard lock(mutex_);
        return last_error_;
    }

private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    // The override-redirect child of the root holding the keyboard focus, or None. Some window managers frame
    // their windows in override-redirect windows too: one that holds a managed window does not count.
    Window unmanaged_top_level_with_focus() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        // Focus may be nowhere, follow the pointer or sit on the root; none of these names a
        // top-level window.
        if (focus == None || focus == PointerRoot || focus == root_) return None;
        // The focus can be on a child, so climb until the parent is the root and judge that
        // window.
        for (Window current = focus;;) {
            Window root_return = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, current, &root_return, &parent, &children, &count)) return None;
            if (children) XFree(children);
            if (parent == None) return None;
            if (parent != root_) {
                current = parent;
                continue;
            }
            XWindowAttributes attributes;
            const bool unmanaged = attributes_of(static_cast<NativeHandle>(current), attributes) &&
                                   attributes.override_redirect && !managed_client_in(current);
            return unmanaged ? current : None;
        }
    }

    static bool valid_xid(NativeHandle window) { return window > 0 && window <= max_xid; }

    // Counts only errors that arrive during the sync, from requests not yet answered. One already
    // recorded is cleared first, so call it straight after the request in question.
    bool sync_ok() {
        error_code_ = Success;
        XSync(display_, False);
        return error_code_ == Success;
    }

    bool attributes_of(NativeHandle window, XWindowAttributes& attributes) {
        // XGetWindowAttributes waits for its reply, so the error of a vanished window is recorded
        // by the time it returns and no sync is needed.
        error_code_ = Success;
        return XGetWindowAttributes(display_, static_cast<Window>(window), &attributes) != 0 && error_code_ == Success;
    }

    std::string title_utf8(NativeHandle window) {
        // The UTF-8 title is preferred; the older WM_NAME may come in several encodings, hence
        // AnyPropertyType.
        const XProperty net_name(display_, window, net_wm_name_, utf8_string_);
        if (net_name.present() && net_name.format() == 8) return text_of(net_name);
        const XProperty name(display_, window, XA_WM_NAME, AnyPropertyType);
        if (!name.present() || name.format() != 8) return {};
        return text_of(name);
    }

    // Xlib converts each encoding a title may carry (STRING, UTF8_STRING, COMPOUND_TEXT) to UTF-8.
    std::string text_of(const XProperty& name) {
        XTextProperty text{const_cast<unsigned char*>(name.bytes()), name.type(), name.format(), name.count()};
        char** list = nullptr;
        int count = 0;
        std::string out;
        // A negative result is a failure; a positive one counts characters that could not be
        // converted, and the text is still usable.
        if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
            for (int i = 0; i < count; ++i) out += list[i];
            XFreeStringList(list);
        }
        return out;
    }

    // The pointer's own descent honours every shape; it only answers for the point the pointer is at.
    std::optional<NativeHandle> window_under_pointer(Point point) {
        Window root_return = None, child = None;
        int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &window_x, &window_y, &mask) ||
            root_x != point.x || root_y != point.y)
            return std::nullopt;
        // Each query names the child under the pointer one level down. When a query fails, the
        // deepest window found so far stands.
        Window deepest = None;
        while (child != None) {
            deepest = child;
            if (!XQueryPointer(display_, deepest, &root_return, &child, &root_x, &root_y, &window_x, &window_y, &mask))
                break;
        }
        return static_cast<NativeHandle>(deepest);
    }

    // Any other point: walk the stacking order from the top, testing geometry and both shapes.
    NativeHandle window_at(Window parent, Point point) {
        Window root_return = None, parent_return = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &root_return, &parent_return, &children, &count)) return 0;
        Window hit = None;
        Point inside{};
        // XQueryTree lists children from bottom to top, so counting down meets the topmost first.
        for (unsigned int i = count; i-- > 0 && hit == None;) {
            XWindowAttributes attributes;
            if (!attributes_of(static_cast<NativeHandle>(children[i]), attributes) ||
                attributes.map_state != IsViewable)
                continue;
            // x and y give the outer corner of the border: a point at 110 with x 100 and a border
            // of 2 lies at 8 inside.
            const Point local{point.x - attributes.x - attributes.border_width,
                              point.y - attributes.y - attributes.border_width};
            if (local.x < 0 || local.y < 0 || local.x >= attributes.width || local.y >= attributes.height) continue;
            // A window whose input shape leaves the point out lets the search go on to the windows
            // beneath it.
            if (!shape_contains(children[i], ShapeBounding, local) || !shape_contains(children[i], ShapeInput, local))
                continue;
            hit = children[i];
            inside = local;
        }
        if (children) XFree(children);
        if (hit == None) return 0;
        // The children are tested in this window's own coordinates; 0 means none of them is hit,
        // so the window itself is the answer.
        const NativeHandle deeper = window_at(hit, inside);
        return deeper != 0 ? deeper : static_cast<NativeHandle>(hit);
    }

    bool shape_contains(Window window, int kind, Point point) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, window, kind, &count, &ordering);
        bool contains = false;
        // Right and bottom edges are outside: x 10 with width 5 covers 10 to 14. An empty shape
        // has no rectangles and contains nothing.
        for (int i = 0; i < count && !contains; ++i)
            contains = point.x >= rects[i].x && point.y >= rects[i].y && point.x < rects[i].x + rects[i].width &&
                       point.y < rects[i].y + rects[i].height;
        if (rects) XFree(rects);
        return contains;
    }

    // The shapes last set on each window (copies the server no longer needs), so that setting them again costs
    // no request.
    struct AppliedShape {
        Region drawn;
        Region input;
    };
    // Owns the regions it holds; each is destroyed when its entry is replaced or with this object.
    std::map<Window, AppliedShape> applied_;
    std::mutex mutex_;
    Display* display_;
    Window root_;
    int error_code_ = Success;
    std::string last_error_;
    Atom wm_state_, net_wm_state_, net_wm_state_hidden_, net_wm_name_, utf8_string_, net_active_window_;
};

}  // namespace

Result<std::unique_ptr<NativeWindows>> open_x11_native_windows(const std::string& display_name) {
    int event_base = 0, error_base = 0;
    // A null name makes Xlib use the DISPLAY environment variable.
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!display) return fail("Impossible d'ouvrir l'affichage X");
    if (!XShapeQueryExtension(display, &event_base, &error_base)) {
        // No object owns the connection yet, so it is closed here; once the object below exists,
        // its destructor does it.
        XCloseDisplay(display);
        return fail("L'affichage X n'a pas l'extension SHAPE");
    }
    return std::unique_ptr<NativeWindows>(std::make_unique<X11NativeWindows>(display));
}

}  // namespace velarin
