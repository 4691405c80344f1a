/*
 * Carries out the overlay commands: create an overlay over a table window, set its hit regions,
 * switch editing on or off, and tell whether the cursor is over it. Each command checks the label
 * before it touches a window. Creation sends every shell operation to the loop thread and waits
 * for it, so it may start on another thread; the other commands call the shell directly and so
 * must already run on the loop thread. Failures come back as texts meant for the caller.
 */
#include "overlay_commands.hpp"

#include <string>
#include <type_traits>
#include <utility>

#include "hit_region.hpp"
#include "loop_call.hpp"
#include "overlay_label.hpp"
#include "owner_check.hpp"

namespace velarin {

namespace {

constexpr const char* label_refused = "Overlay déjà présent ou nom invalide";
constexpr const char* not_an_overlay = "Fenêtre HUD attendue";
constexpr const char* application_ending = "L'application se ferme";

// The loop's answer to a shell operation, or a refusal when the application ended before the loop ran it.
template <typename Operation>
std::invoke_result_t<Operation&> on_loop(WindowShell& shell, Operation operation) {
    // The operation must itself return a Result, since a dropped task is reported through the same
    // type as a failed one.
    auto answer = call_on_loop(shell, std::move(operation));
    if (!answer) return fail(application_ending);
    return std::move(*answer);
}

WindowAttributes overlay_attributes(const CreateOverlayRequest& request) {
    WindowAttributes attributes;
    attributes.label = request.label;
    // The page learns its table from this query: owner handle 5 gives index.html?overlay=5.
    attributes.url = "index.html?overlay=" + std::to_string(request.owner_handle);
    attributes.title = request.title;
    attributes.owner = request.owner_handle;
    // Created hidden and unable to take focus, so the window neither shows nor takes the keyboard
    // before its region is in place.
    attributes.visible = false;
    attributes.decorations = false;
    attributes.shadow = false;
    attributes.transparent = true;
    attributes.resizable = false;
    attributes.focused = false;
    attributes.focusable = false;
    attributes.taskbar = false;
    return attributes;
}

}  // namespace

Result<void> create_table_overlay(WindowShell& shell, NativeWindows& windows, const CreateOverlayRequest& request) {
    if (!has_overlay_prefix(request.label)) return fail(label_refused);
    // Uses call_on_loop directly because has_window returns a plain bool, which could not carry
    // the refusal on_loop would return.
    const auto taken = call_on_loop(shell, [&] { return shell.has_window(request.label); });
    if (!taken) return fail(application_ending);
    if (*taken) return fail(label_refused);

    // The owner is checked before anything is created, so a refusal here needs no cleanup.
    const Result<NativeHandle> owner = check_owner_window(windows, request.owner_handle, request.owner_title);
    if (!owner) return fail(owner.error());

    const WindowAttributes attributes = overlay_attributes(request);
    Result<void> created = on_loop(shell, [&] { return shell.create_window(attributes); });
    if (!created) return created;

    const Result<NativeHandle> handle = on_loop(shell, [&] { return shell.native_handle(request.label); });
    // An empty list installs empty regions: the new overlay draws nothing and takes no clicks
    // until set_overlay_regions supplies rectangles. A failed handle lookup joins the same error
    // path.
    Result<void> region = handle ? install_hit_region(windows, handle.value(), {}) : Result<void>(fail(handle.error()));
    if (region) return {};

    // An overlay without its region must not stay, as it would also keep the label taken. If
    // destroying it fails too, the error carries both texts.
    const Result<void> destroyed = on_loop(shell, [&] { return shell.destroy(request.label); });
    if (!destroyed) return fail(region.error() + "; nettoyage de l'overlay : " + destroyed.error());
    return region;
}

Result<void> set_overlay_regions(WindowShell& shell, NativeWindows& windows, const std::string& caller,
                                 const std::vector<HitRect>& rects) {
    if (!has_overlay_prefix(caller)) return fail(not_an_overlay);
    // Must precede the installation, which does not check the rectangles itself; a refused list
    // leaves the current regions alone.
    if (!hit_rects_acceptable(rects)) return fail("Région interactive invalide");
    const Result<NativeHandle> handle = shell.native_handle(caller);
    if (!handle) return fail(handle.error());
    return install_hit_region(windows, handle.value(), rects);
}

namespace {

Result<void> enter_editing(WindowShell& shell, const std::string& caller) {
    // Focusable comes before focus, as the overlay was created unable to take it. If either step
    // fails, focusable is switched off again, so a failed start does not leave the overlay able to
    // take the keyboard.
    Result<void> entered = shell.set_focusable(caller, true);
    if (entered) entered = shell.focus(caller);
    if (entered) return {};
    const Result<void> restored = shell.set_focusable(caller, false);
    if (!restored) return fail(entered.error() + "; restauration du focus : " + restored.error());
    return entered;
}

Result<void> leave_editing(WindowShell& shell, NativeWindows& windows, const std::string& caller) {
    Result<void> unfocusable = shell.set_focusable(caller, false);
    if (!unfocusable) {
        // A window that might still take the keyboard from the poker client is better hidden.
        (void)shell.hide(caller);
        // Reports the original failure, whatever came of hiding the window.
        return unfocusable;
    }
    const Result<NativeHandle> handle = shell.native_handle(caller);
    if (!handle) return fail(handle.error());
    // Gives the foreground back to the owner only if the overlay holds it; otherwise the user has
    // moved to another window, which would lose it. Editing counts as left even if the owner is
    // gone or refuses the foreground.
    if (windows.foreground_window() == handle.value()) {
        const NativeHandle owner = windows.owner(handle.value());
        if (owner != 0 && windows.is_window(owner) && windows.is_visible(owner)) (void)windows.set_foreground(owner);
    }
    return {};
}

}  // namespace

Result<void> set_overlay_editing(WindowShell& shell, NativeWindows& windows, const std::string& caller, bool editing) {
    if (!is_numbered_overlay_label(caller)) return fail(not_an_overlay);
    return editing ? enter_editing(shell, caller) : leave_editing(shell, windows, caller);
}

Result<bool> overlay_at_cursor(WindowShell& shell, NativeWindows& windows, const std::string& caller) {
    if (!has_overlay_prefix(caller)) return fail(not_an_overlay);
    const Result<NativeHandle> handle = shell.native_handle(caller);
    if (!handle) return fail(handle.error());
    const std::optional<Point> cursor = windows.cursor_position();
    if (!cursor) return fail(windows.last_error_text());
    const NativeHandle under = windows.window_from_point(*cursor);
    // The point may hit a child window inside the overlay, so its root ancestor is compared with
    // the overlay's handle. No window under the cursor gives false, not an error.
    return under != 0 && windows.root_ancestor(under) == handle.value();
}

}  // namespace velarin
