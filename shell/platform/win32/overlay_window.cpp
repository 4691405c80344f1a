/*
 * Creates and owns an overlay's native window and keeps the C++ object in step with it. The
 * object's address travels through CreateWindowExW into the window's user data, where the window
 * procedure finds it again for later messages. Both sides share window_ and focusable_: the
 * procedure clears the first when the system destroys the window, and reads the second to answer
 * clicks. Creation, messages and destruction belong to one thread, as nothing here locks these
 * fields.
 */
#include "overlay_window.hpp"

#include <windows.h>

#include <mutex>

#include "win32_text.hpp"

namespace velarin {

namespace {

constexpr wchar_t class_name[] = L"VelarinOverlay";

Error last_system_error() { return fail(windows_error_text(GetLastError())); }

bool register_class_once();

}  // namespace

struct OverlayWindowProcedure {
    static LRESULT CALLBACK run(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
            // WM_NCCREATE carries the pointer given to CreateWindowExW. Messages sent before it
            // find no user data, so self is null for them and they go to the default handling.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
        }
        auto* self = reinterpret_cast<OverlayWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (message) {
        case WM_MOUSEACTIVATE:
            // WS_EX_NOACTIVATE alone is not honoured everywhere on clicks; this answer is.
            if (self && !self->focusable_) return MA_NOACTIVATE;
            break;
        case WM_NCDESTROY:
            // The window can go before its object, for example with its owner. Clearing both links
            // stops the destructor from destroying a dead handle and later messages from reaching
            // the object.
            if (self) self->window_ = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

namespace {

// The class name can be registered only once per module, so the first call does it and keeps the
// outcome for the following ones, whichever thread they come from.
bool register_class_once() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &OverlayWindowProcedure::run;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        window_class.lpszClassName = class_name;
        registered = RegisterClassExW(&window_class) != 0;
    });
    return registered;
}

}  // namespace

Result<std::unique_ptr<OverlayWindow>> OverlayWindow::create(NativeHandle owner, const std::string& title, int width,
                                                             int height) {
    if (!register_class_once()) return last_system_error();
    HWND owner_window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(owner));
    if (!IsWindow(owner_window)) return fail("La fenêtre propriétaire n'existe pas");
    // Allocated before the window because the procedure stores its address during creation. If
    // creation fails, window_ is still null and the destructor has nothing to destroy.
    std::unique_ptr<OverlayWindow> overlay(new OverlayWindow());
    // The owner goes in the parent argument of a WS_POPUP: an owned top-level window, not a child.
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, class_name, to_wide(title).c_str(), WS_POPUP,
                                0, 0, width, height, owner_window, nullptr, GetModuleHandleW(nullptr), overlay.get());
    if (!hwnd) return last_system_error();
    overlay->window_ = hwnd;
    return overlay;
}

OverlayWindow::~OverlayWindow() {
    // DestroyWindow sends WM_NCDESTROY before it returns, while this object is still alive. It
    // works only on the thread that created the window.
    if (window_) DestroyWindow(static_cast<HWND>(window_));
}

NativeHandle OverlayWindow::handle() const {
    return static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(window_));
}

Result<void> OverlayWindow::set_focusable(bool focusable) {
    HWND hwnd = static_cast<HWND>(window_);
    if (!hwnd) return fail("La fenêtre d'overlay n'existe plus");
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    const LONG_PTR wanted = focusable ? (style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE)) : (style | WS_EX_NOACTIVATE);
    // SetWindowLongPtrW returns the previous style, and 0 may be a valid one. Clearing the last
    // error first is what tells that case from a failure.
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted) == 0 && GetLastError() != 0) return last_system_error();
    // Some style data is cached by the system until a SetWindowPos with SWP_FRAMECHANGED; the
    // other flags leave position, size, order and activation alone.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Updated only after the style change succeeded, so the answer to WM_MOUSEACTIVATE agrees with
    // the window's style.
    focusable_ = focusable;
    return {};
}

}  // namespace velarin
