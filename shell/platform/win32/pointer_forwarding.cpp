/*
 * Turns a window's mouse messages into input for a WebView2 view that has no window of its own to
 * receive them. mouse_input_for translates a message, or refuses it when it is not a mouse message
 * handled here or falls outside the window's region. forward_mouse then keeps the leave request
 * and the mouse capture up to date before sending the input on. Its result tells the caller
 * whether the message was forwarded.
 */
#include "pointer_forwarding.hpp"

#include <windowsx.h>

namespace velarin {

namespace {

// Shift and Ctrl also appear in the key state but are left out, so holding Ctrl does not keep the
// capture after the last button is released.
constexpr WPARAM button_keys = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;

// Double clicks count as presses: in a class that receives them, they replace the second
// button-down message, which must take the capture too.
bool is_button_down(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_XBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ||
           message == WM_MBUTTONDBLCLK || message == WM_XBUTTONDBLCLK;
}

bool is_button_up(UINT message) {
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP || message == WM_XBUTTONUP;
}

// Inside the window region, or the client area when the window has none.
bool inside_region(HWND window, POINT point) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr) return false;
    const int kind = GetWindowRgn(window, region);
    bool inside = false;
    // GetWindowRgn answers ERROR when the window has no region. A region is measured from the
    // window's corner and the point from the client area's, so the test relies on the two
    // coinciding, as in a frameless window.
    if (kind == ERROR) {
        RECT client{};
        GetClientRect(window, &client);
        inside = PtInRect(&client, point) != FALSE;
    } else {
        inside = PtInRegion(region, point.x, point.y) != FALSE;
    }
    DeleteObject(region);
    return inside;
}

}  // namespace

std::optional<MouseInput> mouse_input_for(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The WebView2 event kinds have the values of the window messages, hence the plain cast; the
    // switch below limits which ones get through.
    MouseInput input{static_cast<COREWEBVIEW2_MOUSE_EVENT_KIND>(message),
                     static_cast<COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS>(GET_KEYSTATE_WPARAM(wparam)), 0,
                     POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}};
    switch (message) {
        case WM_MOUSELEAVE:
            // Not a position: the view only learns that the pointer has gone.
            return MouseInput{COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0,
                              POINT{0, 0}};
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            // Wheel messages carry screen coordinates.
            input.data = static_cast<UINT32>(static_cast<std::int32_t>(GET_WHEEL_DELTA_WPARAM(wparam)));
            ScreenToClient(window, &input.point);
            break;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK:
            input.data = GET_XBUTTON_WPARAM(wparam);
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            break;
        default:
            return std::nullopt;
    }
    // While this window holds the capture, points outside the region are accepted, so a drag that
    // leaves it still gets its moves and its release.
    if (GetCapture() != window && !inside_region(window, input.point)) return std::nullopt;
    return input;
}

bool forward_mouse(HWND window, ICoreWebView2CompositionController& controller, PointerTracking& tracking, UINT message,
                   WPARAM wparam, LPARAM lparam) {
    const std::optional<MouseInput> input = mouse_input_for(window, message, wparam, lparam);
    if (!input) return false;
    if (message == WM_MOUSELEAVE) {
        tracking.leave_requested = false;
    } else if (!tracking.leave_requested) {
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window, 0};
        // A leave request serves once: WM_MOUSELEAVE uses it up and the next forwarded message
        // asks again. If the request fails, the flag stays false and the following message
        // retries.
        tracking.leave_requested = TrackMouseEvent(&leave) != FALSE;
    }
    if (is_button_down(message)) {
        SetCapture(window);
    } else if (is_button_up(message) && (GET_KEYSTATE_WPARAM(wparam) & button_keys) == 0 && GetCapture() == window) {
        ReleaseCapture();
    }
    controller.SendMouseInput(input->kind, input->keys, input->data, input->point);
    return true;
}

}  // namespace velarin
