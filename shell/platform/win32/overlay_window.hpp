#pragma once
// The native window of a table overlay on Windows: a pop-up owned by the poker window, hidden at creation,
// frameless (window and client coordinates coincide), off the taskbar, never re-parented, and not activated by
// clicks while it is not focusable.
#include <memory>
#include <string>

#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

class OverlayWindow {
public:
    // On the thread that will run the window's messages; the owner must be a window.
    static Result<std::unique_ptr<OverlayWindow>> create(NativeHandle owner, const std::string& title, int width,
                                                         int height);
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    // 0 once the system has destroyed the window (with its owner).
    NativeHandle handle() const;
    bool focusable() const { return focusable_; }
    Result<void> set_focusable(bool focusable);

private:
    OverlayWindow() = default;
    friend struct OverlayWindowProcedure;

    void* window_ = nullptr;  // HWND
    bool focusable_ = false;
};

}  // namespace velarin
