/*
 * Builds the chain through which a WebView2 composition controller draws into a window: a device,
 * a target bound to that window, and one visual that is both the target's root and the
 * controller's, with an error naming the step when one fails.
 */
#include "direct_composition.hpp"

#include <dcomp.h>

#include "win32_text.hpp"

namespace velarin {

namespace {

Error composition_failure(const char* step, HRESULT result) {
    return fail(std::string("DirectComposition: ") + step + ": " +
                windows_error_text(static_cast<std::uint32_t>(result)));
}

}  // namespace

Result<CompositionTree> attach_direct_composition(HWND window, ICoreWebView2CompositionController& controller) {
    ComPtr<IDCompositionDevice> device;
    HRESULT result = DCompositionCreateDevice2(nullptr, __uuidof(IDCompositionDevice),
                                               reinterpret_cast<void**>(device.GetAddressOf()));
    if (FAILED(result)) return composition_failure("no device", result);
    ComPtr<IDCompositionTarget> target;
    result = device->CreateTargetForHwnd(window, TRUE, &target);
    if (FAILED(result)) return composition_failure("no target for the window", result);
    ComPtr<IDCompositionVisual> visual;
    result = device->CreateVisual(&visual);
    if (FAILED(result)) return composition_failure("no visual", result);
    // Changes to the visual tree take effect only at Commit, so it comes last; once a step has
    // failed, the later ones are skipped and result keeps the first failure.
    result = target->SetRoot(visual.Get());
    if (SUCCEEDED(result)) result = controller.put_RootVisualTarget(visual.Get());
    if (SUCCEEDED(result)) result = device->Commit();
    if (FAILED(result)) return composition_failure("the view's visual cannot be attached", result);
    return CompositionTree{device, target, visual};
}

}  // namespace velarin
