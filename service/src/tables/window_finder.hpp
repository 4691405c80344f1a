#pragma once
// The windows of the player's screen, as the tables are matched against them. One adapter per platform follows
// them from the system's own notifications, so an idle screen costs nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velarin {

struct FoundWindow {
    std::int64_t handle = 0;  // the native handle of the window that carries the title
    std::string title;
    std::string executable;          // the program that shows it, as far as the platform tells
    std::int32_t left = 0, top = 0;  // screen coordinates of the client area, physical pixels
    std::int32_t width = 0, height = 0;

    bool operator==(const FoundWindow&) const = default;
};

class WindowFinder {
public:
    virtual ~WindowFinder() = default;
    // Visible titled top-level windows, sorted by handle, from a look at every window; nullopt when the
    // connection to the window system broke.
    virtual std::optional<std::vector<FoundWindow>> list() = 0;
    // Waits until the windows change (or the service stops) and answers them up to date; nullopt when the
    // connection broke.
    virtual std::optional<std::vector<FoundWindow>> next() = 0;
};

}  // namespace velarin
