#pragma once
// The pointer of a visually hosted view: the host window receives the mouse messages (so activation and the
// foreground rules are ours) and forwards each one to its composition controller. Only what the window region
// lets through is forwarded, except while a button pressed on the view holds the capture.
#include <windows.h>

#include <cstdint>
#include <optional>

#include "webview2_com.hpp"

namespace velarin {

struct MouseInput {
    COREWEBVIEW2_MOUSE_EVENT_KIND kind;
    COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS keys;
    UINT32 data;  // wheel delta (signed, as its bits) or X button number
    POINT point;  // client coordinates of the window
};

// The input a mouse message stands for, or nothing for any other message and for a point outside the window
// region while the window does not hold the capture.
std::optional<MouseInput> mouse_input_for(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Per window: whether a leave notification is requested for the pointer's current stay.
struct PointerTracking {
    bool leave_requested = false;
};

// Forwards the message when it is mouse input for the view: asks for the leave notification, takes the capture
// while a button is down and gives it back with the last one. True when the message was forwarded.
bool forward_mouse(HWND window, ICoreWebView2CompositionController& controller, PointerTracking& tracking, UINT message,
                   WPARAM wparam, LPARAM lparam);

}  // namespace velarin
