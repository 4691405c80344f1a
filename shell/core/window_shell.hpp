#pragma once
// The desktop window shell: event loop, executor, windows with web views, event broadcast.
// Adapters: GTK 3 + WebKitGTK (Linux), Win32 + WebView2 (Windows).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

struct WindowAttributes {
    std::string label;
    std::string url;  // relative to the app's own page origin, e.g. "index.html?overlay=7"
    std::string title;
    std::optional<NativeHandle> owner;  // owned top-level window, never a child
    int inner_width = 800;              // logical pixels
    int inner_height = 600;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool resizable = true;
    bool focused = true;
    bool focusable = true;
    bool taskbar = true;
};

struct WindowGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Labels are made of ASCII letters, digits, "-", "/", ":" and "_"; create_window refuses any other.
bool is_valid_window_label(std::string_view label);
inline constexpr std::string_view invalid_label_text =
    "a window label must be made only of letters, digits, `-`, `/`, `:` and `_`";

// What the shell reports to the application: page messages and window events, always on the loop thread.
class ShellEvents {
public:
    virtual ~ShellEvents() = default;
    // A page in window `label` posted `message`; `answer` must be called exactly once, on the loop thread.
    virtual void on_page_message(const std::string& label, std::string_view message,
                                 std::function<void(std::string answer)> answer) = 0;
    virtual void on_window_destroyed(const std::string& label) = 0;
};

class WindowShell {
public:
    virtual ~WindowShell() = default;

    // Loop thread and executor.
    virtual void post_to_loop(std::function<void()> task) = 0;
    virtual void run_on_executor(std::function<void()> task) = 0;
    virtual bool on_loop_thread() const = 0;

    // Window operations; all run on the loop thread. Positions and sizes are physical pixels.
    virtual Result<void> create_window(const WindowAttributes& attributes) = 0;
    virtual bool has_window(const std::string& label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    virtual Result<NativeHandle> native_handle(const std::string& label) = 0;
    virtual Result<std::string> title(const std::string& label) = 0;
    virtual Result<bool> is_visible(const std::string& label) = 0;
    virtual Result<double> scale_factor(const std::string& label) = 0;
    virtual Result<WindowGeometry> outer_geometry(const std::string& label) = 0;
    virtual Result<WindowGeometry> inner_geometry(const std::string& label) = 0;
    virtual Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) = 0;       // outer
    virtual Result<void> set_size(const std::string& label, std::int32_t width, std::int32_t height) = 0;  // inner
    virtual Result<void> show(const std::string& label) = 0;
    virtual Result<void> hide(const std::string& label) = 0;
    virtual Result<void> close(const std::string& label) = 0;    // like the user closing it
    virtual Result<void> destroy(const std::string& label) = 0;  // at once
    virtual Result<void> set_focusable(const std::string& label, bool focusable) = 0;
    virtual Result<void> focus(const std::string& label) = 0;

    // Sends an event with a JSON payload to the pages of every window.
    virtual void broadcast(const std::string& event, const std::string& payload_json) = 0;
    // Hands an address to the system's default handler.
    virtual Result<void> open_url(const std::string& url) = 0;
    virtual void request_exit(int code) = 0;
};

}  // namespace velarin
