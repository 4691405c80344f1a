#include "x11_overlay_stacking.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "x11_error_trap.hpp"

namespace velarin {

namespace {

// Our own restacks come back as events and are seen to change nothing on the next pass; a window manager that
// keeps moving windows gets no more passes than this per call, the rest waits for its next events.
constexpr int max_passes = 8;

// A window manager that moves an overlay off the place just given it this many times within the span keeps
// override-redirect windows above every window it manages (mutter does, on each restack): fighting it would
// restack forever, so from then on an overlay is hidden while a window covers it instead.
constexpr int restacks_undone_to_yield = 3;
constexpr auto restacks_undone_span = std::chrono::seconds(1);

class Stacking final : public X11OverlayStacking {
public:
    explicit Stacking(Display* display)
        : display_(display), root_(DefaultRootWindow(display)), wm_state_(XInternAtom(display, "WM_STATE", False)) {
        trap_x_errors(display_, &error_code_);
        // Every top-level window's stacking, mapping and reparenting shows on the root.
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XFlush(display_);
    }

    ~Stacking() override {
        release_x_errors(display_);
        XCloseDisplay(display_);
    }

    int connection_fd() const override { return ConnectionNumber(display_); }

    void follow(NativeHandle overlay, NativeHandle table) override {
        Followed& followed = overlays_[static_cast<Window>(overlay)];
        followed = Followed{};
        followed.table = static_cast<Window>(table);
        // The table itself, for a window manager that unmaps the client inside a frame it leaves mapped, or that
        // keeps a minimised table mapped and only marks it iconic (mutter).
        XSelectInput(display_, static_cast<Window>(table), StructureNotifyMask | PropertyChangeMask);
        place_overlays();
        handle_events();
    }

    void forget(NativeHandle overlay) override { overlays_.erase(static_cast<Window>(overlay)); }

    void set_wanted_shown(NativeHandle overlay, bool shown) override {
        const auto found = overlays_.find(static_cast<Window>(overlay));
        if (found == overlays_.end()) return;
        found->second.wanted_shown = shown;
        place_overlays();
        handle_events();
    }

    void handle_events() override {
        for (int pass = 0; pass < max_passes && XPending(display_) > 0; ++pass) {
            bool stacking_may_have_changed = false;
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                stacking_may_have_changed |= note(event);
            }
            if (stacking_may_have_changed) place_overlays();
        }
    }

private:
    struct Followed {
        Window table = None;
        bool wanted_shown = false;
        Window placed_above = None;  // the sibling of our last restack
        XRectangle geometry{};       // as the last event told
        std::vector<std::chrono::steady_clock::time_point> undone;  // when others restacked it since
    };

    // An overlay restacked by someone else: same geometry, another sibling than the one we put it on.
    void note_overlay_moved_by_others(const XConfigureEvent& configure) {
        const auto found = overlays_.find(configure.window);
        if (found == overlays_.end()) return;
        Followed& followed = found->second;
        const XRectangle geometry{static_cast<short>(configure.x), static_cast<short>(configure.y),
                                  static_cast<unsigned short>(configure.width),
                                  static_cast<unsigned short>(configure.height)};
        const bool moved_only = geometry.x != followed.geometry.x || geometry.y != followed.geometry.y ||
                                geometry.width != followed.geometry.width ||
                                geometry.height != followed.geometry.height;
        followed.geometry = geometry;
        if (moved_only || followed.placed_above == None || configure.above == followed.placed_above) return;
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(followed.undone, [&](auto at) { return now - at > restacks_undone_span; });
        followed.undone.push_back(now);
        if (static_cast<int>(followed.undone.size()) >= restacks_undone_to_yield) wm_keeps_overlays_on_top_ = true;
    }

    // Whether the event may have changed what lies where. A top-level window that only moved or changed size
    // did not (a drag costs nothing after its first step); nor did anything done inside a frame.
    bool note(const XEvent& event) {
        switch (event.type) {
            case ConfigureNotify: {
                const XConfigureEvent& configure = event.xconfigure;
                if (configure.event != root_ || configure.send_event) return false;
                if (!wm_keeps_overlays_on_top_) note_overlay_moved_by_others(configure);
                // Once overlays are hidden where covered, a window moving over or off a table matters too.
                if (wm_keeps_overlays_on_top_) return true;
                const auto known = sibling_below_.find(configure.window);
                if (known != sibling_below_.end() && known->second == configure.above) return false;
                // A restack moves the windows around it too without telling them: what was known of them is stale.
                sibling_below_.clear();
                sibling_below_[configure.window] = configure.above;
                return true;
            }
            case PropertyNotify:
                return event.xproperty.atom == wm_state_;
            case DestroyNotify:
                overlays_.erase(event.xdestroywindow.window);
                sibling_below_.erase(event.xdestroywindow.window);
                return true;
            default:
                return true;
        }
    }

    // The child of the root that holds the window: the window manager's frame, or the window itself.
    Window top_level_of(Window window) {
        for (Window current = window;;) {
            Window root_return = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, current, &root_return, &parent, &children, &count)) return None;
            if (children) XFree(children);
            if (parent == root_) return current;
            if (parent == None) return None;
            current = parent;
        }
    }

    bool viewable(Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    bool iconic(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display_, window, wm_state_, 0, 1, False, wm_state_, &type, &format,
                                             &count, &remaining, &data) == Success;
        const bool is_iconic =
            read && data && format == 32 && count == 1 && *reinterpret_cast<const long*>(data) == IconicState;
        if (data) XFree(data);
        return is_iconic;
    }

    // Whether a window the window manager manages, stacked above the table's top-level window, overlaps the
    // overlay: where the overlay cannot be stacked under it, it would draw over that window.
    bool covered(const XWindowAttributes& overlay, std::vector<Window>::const_iterator above_table,
                 std::vector<Window>::const_iterator end) {
        return std::any_of(above_table, end, [&](Window window) {
            if (overlays_.contains(window)) return false;
            XWindowAttributes other;
            if (!XGetWindowAttributes(display_, window, &other) || other.map_state != IsViewable ||
                other.override_redirect || other.c_class == InputOnly) {
                return false;
            }
            return other.x < overlay.x + overlay.width && overlay.x < other.x + other.width &&
                   other.y < overlay.y + overlay.height && overlay.y < other.y + other.height;
        });
    }

    std::vector<Window> stacking_order() {
        Window root_return = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, root_, &root_return, &parent, &children, &count)) return {};
        std::vector<Window> order(children, children + count);
        if (children) XFree(children);
        return order;
    }

    void place_overlays() {
        if (overlays_.empty()) return;
        std::map<Window, Window> top_of_overlay;  // overlay -> the top-level window holding its table
        for (const auto& [overlay, followed] : overlays_) top_of_overlay[overlay] = top_level_of(followed.table);
        const std::vector<Window> order = stacking_order();
        const auto position = [&](Window window) { return std::find(order.cbegin(), order.cend(), window); };

        for (auto& [overlay, followed] : overlays_) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, overlay, &attributes)) continue;  // going away
            const bool mapped = attributes.map_state != IsUnmapped;
            const Window top = top_of_overlay[overlay];
            const auto table_at = position(top);
            const bool hidden_by_a_cover =
                wm_keeps_overlays_on_top_ &&
                (table_at == order.end() || covered(attributes, table_at + 1, order.cend()));
            if (!followed.wanted_shown || top == None || !viewable(followed.table) || iconic(followed.table) ||
                hidden_by_a_cover) {
                if (mapped) XUnmapWindow(display_, overlay);
                continue;
            }
            if (wm_keeps_overlays_on_top_) {
                if (!mapped) XMapWindow(display_, overlay);  // the window manager puts it on top
                continue;
            }
            // Directly above its table: nothing between them but other overlays of the same table, which would
            // otherwise take turns pushing each other off.
            const auto overlay_at = position(overlay);
            const bool in_place = table_at != order.end() && overlay_at != order.end() && table_at < overlay_at &&
                                  std::all_of(table_at + 1, overlay_at, [&](Window between) {
                                      const auto other = top_of_overlay.find(between);
                                      return other != top_of_overlay.end() && other->second == top;
                                  });
            if (!in_place) {
                XWindowChanges changes{};
                changes.sibling = top;
                changes.stack_mode = Above;
                XConfigureWindow(display_, overlay, CWSibling | CWStackMode, &changes);
                followed.placed_above = top;
            }
            if (!mapped) XMapWindow(display_, overlay);
        }
        XFlush(display_);
    }

    Display* display_;
    Window root_;
    Atom wm_state_;
    int error_code_ = Success;  // errors come from windows that vanish meanwhile; the next event repairs
    std::map<Window, Followed> overlays_;
    std::map<Window, Window> sibling_below_;  // per window seen moving, the sibling it was last stacked on
    bool wm_keeps_overlays_on_top_ = false;
};

}  // namespace

Result<std::unique_ptr<X11OverlayStacking>> open_x11_overlay_stacking(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!display) return fail("Impossible d'ouvrir l'affichage X");
    return std::unique_ptr<X11OverlayStacking>(std::make_unique<Stacking>(display));
}

}  // namespace velarin
