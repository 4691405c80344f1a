#include "x11_window_finder.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>

namespace velarin {

namespace {
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

struct Connection {
    struct Tracked {
        xcb_window_t top = 0;  // the child of the root: the window manager's frame, or the client itself
        FoundWindow found;
    };

    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wm_state = XCB_NONE;
    xcb_atom_t net_wm_name = XCB_NONE;
    xcb_atom_t utf8_string = XCB_NONE;
    std::vector<Tracked> tracked;                         // sorted by client handle
    std::unordered_map<xcb_window_t, xcb_window_t> tops;  // every watched window → its top-level window

    ~Connection() {
        if (xcb) xcb_disconnect(xcb);
    }

    xcb_atom_t atom(const char* name) {
        auto reply = own(xcb_intern_atom_reply(
            xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    void watch(xcb_window_t window, std::uint32_t mask) {
        xcb_change_window_attributes(xcb, window, XCB_CW_EVENT_MASK, &mask);
    }

    std::optional<std::string> text_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        auto reply =
            own(xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, property, type, 0, 1024), nullptr));
        if (!reply || reply->type == XCB_NONE || reply->format != 8) return std::nullopt;
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    bool has_wm_state(xcb_window_t window) {
        auto reply =
            own(xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, wm_state, XCB_ATOM_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_NONE;
    }

    std::vector<xcb_window_t> children(xcb_window_t window) {
        auto reply = own(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr));
        if (!reply) return {};
        const xcb_window_t* list = xcb_query_tree_children(reply.get());
        return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(reply.get()));
    }

    // The client window of a top-level frame: the frame itself or its first descendant with WM_STATE. Every
    // window looked at is watched: title and WM_STATE changes, and (through its parent) moves, resizes and
    // reparenting of the windows inside the frame.
    std::optional<xcb_window_t> client_of(xcb_window_t top, xcb_window_t window, int depth) {
        tops[window] = top;
        watch(window, depth > 0 ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE
                                : XCB_EVENT_MASK_PROPERTY_CHANGE);
        if (has_wm_state(window)) return window;
        if (depth == 0) return std::nullopt;
        for (const xcb_window_t child : children(window)) {
            if (auto client = client_of(top, child, depth - 1)) return client;
        }
        return std::nullopt;
    }

    // The client's title and geometry; nullopt when it has no title or is gone.
    std::optional<FoundWindow> describe(xcb_window_t client) {
        auto title = text_property(client, net_wm_name, utf8_string);
        if (!title) title = text_property(client, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        if (!title || title->empty()) return std::nullopt;
        auto geometry = own(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, client), nullptr));
        auto origin =
            own(xcb_translate_coordinates_reply(xcb, xcb_translate_coordinates(xcb, client, root, 0, 0), nullptr));
        if (!geometry || !origin) return std::nullopt;
        // WM_CLASS starts with the instance name, the program's own name (Wine gives the .exe's).
        auto program = text_property(client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        std::string executable = program ? program->substr(0, program->find('\0')) : std::string();
        return FoundWindow{client,        *title,          std::move(executable), origin->dst_x,
                           origin->dst_y, geometry->width, geometry->height};
    }

    void scan() {
        tracked.clear();
        tops.clear();
        for (const xcb_window_t top : children(root)) {
            auto attributes = own(xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, top), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            auto client = client_of(top, top, 2);
            // i3, fluxbox and icewm make their frames override-redirect: such a window counts only when it holds a
            // managed client, so menus, tooltips and our own overlays stay out. These stay watched, for a client
            // put into them later, but their moves and their children's cost no rescan.
            if (attributes->override_redirect && !client) {
                std::erase_if(tops, [top](const auto& entry) { return entry.second == top; });
                continue;
            }
            // Without a window manager a top-level window has no WM_STATE: it is its own client.
            if (!client) client = top;
            if (auto found = describe(*client)) tracked.push_back(Tracked{top, *found});
        }
        std::sort(tracked.begin(), tracked.end(),
                  [](const Tracked& a, const Tracked& b) { return a.found.handle < b.found.handle; });
    }

    // Asks again about the one window whose title or geometry changed; false when it must all be looked at again.
    bool refresh(xcb_window_t top) {
        const auto entry = std::find_if(tracked.begin(), tracked.end(), [&](const Tracked& t) { return t.top == top; });
        if (entry == tracked.end()) return false;
        auto found = describe(static_cast<xcb_window_t>(entry->found.handle));
        if (!found) return false;
        entry->found = *found;
        return true;
    }

    std::vector<FoundWindow> windows() const {
        std::vector<FoundWindow> list;
        for (const Tracked& t : tracked) list.push_back(t.found);
        return list;
    }

    // Applies the events received so far; false when none was about the windows followed.
    bool take_events() {
        bool seen = false, rescan = false;
        std::set<xcb_window_t> changed;
        while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
            switch (event->response_type & 0x7f) {
                case XCB_CREATE_NOTIFY:
                case XCB_DESTROY_NOTIFY:
                case XCB_MAP_NOTIFY:
                case XCB_UNMAP_NOTIFY:
                case XCB_REPARENT_NOTIFY:
                    seen = rescan = true;
                    break;
                case XCB_CONFIGURE_NOTIFY: {
                    const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    if (const auto top = tops.find(configure->window); top != tops.end()) {
                        changed.insert(top->second);
                        seen = true;
                    }
                    break;
                }
                case XCB_PROPERTY_NOTIFY: {
                    const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (property->atom == wm_state) {
                        seen = rescan = true;
                    } else if (property->atom == net_wm_name || property->atom == XCB_ATOM_WM_NAME) {
                        const auto top = tops.find(property->window);
                        seen = true;
                        if (top == tops.end()) {
                            rescan = true;
                        } else {
                            changed.insert(top->second);
                        }
                    }
                    break;
                }
                default:
                    break;  // errors about windows that vanished meanwhile, and events of no interest
            }
            std::free(event);
        }
        if (rescan) {
            scan();
        } else {
            for (const xcb_window_t top : changed) {
                if (!refresh(top)) {
                    scan();
                    break;
                }
            }
        }
        return seen;
    }
};

class X11WindowFinder final : public WindowFinder {
public:
    X11WindowFinder(std::unique_ptr<Connection> connection, int wake)
        : connection_(std::move(connection)), wake_(wake) {}

    std::optional<std::vector<FoundWindow>> list() override {
        Connection& c = *connection_;
        if (xcb_connection_has_error(c.xcb)) return std::nullopt;
        c.scan();
        if (xcb_connection_has_error(c.xcb)) return std::nullopt;
        return c.windows();
    }

    std::optional<std::vector<FoundWindow>> next() override {
        Connection& c = *connection_;
        while (!xcb_connection_has_error(c.xcb)) {
            if (c.take_events()) break;
            xcb_flush(c.xcb);
            pollfd descriptors[] = {{xcb_get_file_descriptor(c.xcb), POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(descriptors, 2, -1) < 0 && errno != EINTR) return std::nullopt;
            if (descriptors[1].revents) break;
        }
        if (xcb_connection_has_error(c.xcb)) return std::nullopt;
        return c.windows();
    }

private:
    std::unique_ptr<Connection> connection_;
    int wake_;
};

}  // namespace

std::unique_ptr<WindowFinder> connect_x11_window_finder(const std::string& display, int wake) {
    if (display.empty()) return nullptr;
    auto connection = std::make_unique<Connection>();
    int screen_number = 0;
    connection->xcb = xcb_connect(display.c_str(), &screen_number);
    if (xcb_connection_has_error(connection->xcb)) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    connection->root = screens.data->root;
    connection->wm_state = connection->atom("WM_STATE");
    connection->net_wm_name = connection->atom("_NET_WM_NAME");
    connection->utf8_string = connection->atom("UTF8_STRING");
    // Top-level windows created, destroyed, mapped, unmapped, moved, resized or reparented.
    connection->watch(connection->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    return std::make_unique<X11WindowFinder>(std::move(connection), wake);
}

void follow_x11_windows(const std::string& display, const std::function<void(std::vector<FoundWindow>)>& publish,
                        StopSignal& stop) {
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    stop.on_stop([wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    });
    while (!stop.stopped()) {
        auto finder = connect_x11_window_finder(display, wake);
        auto windows = finder ? finder->list() : std::nullopt;
        while (windows && !stop.stopped()) {
            publish(*windows);
            windows = finder->next();
        }
        publish({});
        if (!stop.sleep_for(std::chrono::seconds(1))) break;
    }
    // The descriptor stays open: the stop may still write to it from another thread.
}

}  // namespace velarin
