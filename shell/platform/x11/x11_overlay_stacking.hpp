#pragma once
// Keeps each overlay window directly above the top-level window that holds its table, and shown only while that
// one is, the way an owned window follows its owner on Windows. Overlays are override-redirect windows: no window
// manager ever sees them, so none lists them in a taskbar, marks them urgent, activates them or stacks them on
// its own rules; this class alone places them in the stacking order, following the root window's events. A window
// manager that keeps override-redirect windows above all it manages (mutter) is not fought: there an overlay is
// hidden while a managed window overlaps it.
#include <memory>
#include <string>

#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

class X11OverlayStacking {
public:
    virtual ~X11OverlayStacking() = default;

    // The connection's file descriptor: when it is readable, call handle_events.
    virtual int connection_fd() const = 0;
    // From now on `overlay` (an override-redirect window) is kept directly above the top-level window holding
    // `table`, while it is wanted shown and that window is viewable; it starts not wanted shown.
    virtual void follow(NativeHandle overlay, NativeHandle table) = 0;
    virtual void forget(NativeHandle overlay) = 0;
    virtual void set_wanted_shown(NativeHandle overlay, bool shown) = 0;
    // Reads every event received so far and puts the overlays back in place; costs no request when none came.
    virtual void handle_events() = 0;
};

// Opens a connection of its own (DISPLAY when display_name is empty); every call must come from one thread.
Result<std::unique_ptr<X11OverlayStacking>> open_x11_overlay_stacking(const std::string& display_name = {});

}  // namespace velarin
