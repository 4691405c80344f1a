/*
 * Takes a snapshot of the titled windows on an X display through blocking XCB requests. connect
 * opens the display, picks the root window and looks up the atoms; list then walks the root's
 * children, finds the client window inside each frame and reads its title and geometry. A window
 * can vanish between two requests, so a missing reply skips that window, while a broken connection
 * discards the whole result.
 */
#include "window_finder.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velarin {

namespace {
// XCB hands out replies allocated with malloc, so they go back through free, not delete. A null
// reply is fine, as unique_ptr calls its deleter for non-null pointers only.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}
}  // namespace

struct WindowFinder::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wm_state = XCB_NONE;
    xcb_atom_t net_wm_name = XCB_NONE;
    xcb_atom_t utf8_string = XCB_NONE;

    // Also covers the early returns in connect, where the connection has been opened but no
    // WindowFinder exists yet.
    ~Connection() {
        if (xcb) xcb_disconnect(xcb);
    }

    xcb_atom_t atom(const char* name) {
        auto reply = own(xcb_intern_atom_reply(
            xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    std::optional<std::string> text_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        auto reply =
            own(xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, property, type, 0, 1024), nullptr));
        // Type NONE means the window lacks the property; format 8 means the value is a run of
        // bytes.
        if (!reply || reply->type == XCB_NONE || reply->format != 8) return std::nullopt;
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        // The value has no terminating zero, so its length must be passed along.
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
        // Copied because the list lies inside the reply, which is freed on return.
        return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(reply.get()));
    }

    // The client window of a top-level frame: the frame itself or its first descendant with WM_STATE.
    std::optional<xcb_window_t> client_of(xcb_window_t window, int depth) {
        // Tested before the depth, so a depth of 2 covers the window, its children and its
        // grandchildren.
        if (has_wm_state(window)) return window;
        if (depth == 0) return std::nullopt;
        for (const xcb_window_t child : children(window)) {
            if (auto client = client_of(child, depth - 1)) return client;
        }
        return std::nullopt;
    }
};

WindowFinder::WindowFinder(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
// Defined here because destroying the unique_ptr needs the complete Connection, which the header
// only declares.
WindowFinder::~WindowFinder() = default;

std::unique_ptr<WindowFinder> WindowFinder::connect(const std::string& display) {
    if (display.empty()) return nullptr;
    auto connection = std::make_unique<Connection>();
    int screen_number = 0;
    connection->xcb = xcb_connect(display.c_str(), &screen_number);
    // xcb_connect returns an object even when it fails, so the error state has to be asked for
    // instead of comparing with null.
    if (xcb_connection_has_error(connection->xcb)) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    // The number comes from the display name: ":0.1" gives 1 and steps once. A number past the
    // last screen leaves rem at 0.
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    connection->root = screens.data->root;
    connection->wm_state = connection->atom("WM_STATE");
    connection->net_wm_name = connection->atom("_NET_WM_NAME");
    connection->utf8_string = connection->atom("UTF8_STRING");
    return std::unique_ptr<WindowFinder>(new WindowFinder(std::move(connection)));
}

std::optional<std::vector<FoundWindow>> WindowFinder::list() {
    Connection& c = *connection_;
    if (xcb_connection_has_error(c.xcb)) return std::nullopt;
    std::vector<FoundWindow> found;
    for (const xcb_window_t top : c.children(c.root)) {
        auto attributes = own(xcb_get_window_attributes_reply(c.xcb, xcb_get_window_attributes(c.xcb, top), nullptr));
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // left out.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect) continue;
        // Without a window manager a top-level window has no WM_STATE: it is its own client.
        const xcb_window_t client = c.client_of(top, 2).value_or(top);
        auto title = c.text_property(client, c.net_wm_name, c.utf8_string);
        // Older property, read with any type, for windows that have no _NET_WM_NAME.
        if (!title) title = c.text_property(client, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        if (!title || title->empty()) continue;
        auto geometry = own(xcb_get_geometry_reply(c.xcb, xcb_get_geometry(c.xcb, client), nullptr));
        // Geometry gives a position relative to the parent, which may be a frame, so the client's
        // own corner (0, 0) is translated to root coordinates.
        auto origin = own(
            xcb_translate_coordinates_reply(c.xcb, xcb_translate_coordinates(c.xcb, client, c.root, 0, 0), nullptr));
        if (!geometry || !origin) continue;
        found.push_back(FoundWindow{client, *title, origin->dst_x, origin->dst_y, geometry->width, geometry->height});
    }
    // Requests about windows that vanished meanwhile come back as errors in the event queue: drop them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c.xcb)) std::free(event);
    // Asked again because a connection that broke during the loop yields null replies, and the
    // shortened list would look as if windows had closed.
    if (xcb_connection_has_error(c.xcb)) return std::nullopt;
    // The server lists children in stacking order; sorting by handle keeps the list equal when a
    // window is merely raised.
    std::sort(found.begin(), found.end(),
              [](const FoundWindow& a, const FoundWindow& b) { return a.handle < b.handle; });
    return found;
}

}  // namespace velarin
