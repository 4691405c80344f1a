#pragma once
// Where a visually hosted view draws: a DirectComposition visual that is the root of the host window's target.
// The window has no redirection surface, so its transparent pixels show whatever lies behind it.
#include <windows.h>

#include <functional>

#include "result.hpp"
#include "webview2_com.hpp"

namespace velarin {

// What must live as long as the view draws into the window.
struct CompositionTree {
    ComPtr<IUnknown> device;
    ComPtr<IUnknown> target;
    ComPtr<IUnknown> visual;
};

using AttachComposition =
    std::function<Result<CompositionTree>(HWND window, ICoreWebView2CompositionController& controller)>;

// DirectComposition: device, target of the window, a root visual handed to the controller, committed.
Result<CompositionTree> attach_direct_composition(HWND window, ICoreWebView2CompositionController& controller);

}  // namespace velarin
