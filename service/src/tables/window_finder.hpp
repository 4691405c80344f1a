#pragma once
// Follows the top-level windows of the X display with their titles and client-area geometry. It asks the X
// server about every window once, then only about the windows its events say have changed: an idle display
// costs nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velarin {

struct FoundWindow {
    std::uint32_t handle = 0;  // the client window (the one that carries the title)
    std::string title;
    std::int32_t left = 0, top = 0;  // root coordinates of the client area
    std::int32_t width = 0, height = 0;

    bool operator==(const FoundWindow&) const = default;
};

class WindowFinder {
public:
    // Null when no display is set or it cannot be reached.
    static std::unique_ptr<WindowFinder> connect(const std::string& display);
    ~WindowFinder();
    WindowFinder(const WindowFinder&) = delete;
    WindowFinder& operator=(const WindowFinder&) = delete;

    // Viewable titled client windows, sorted by handle, from a look at every window; nullopt when the connection
    // broke.
    std::optional<std::vector<FoundWindow>> list();
    // Waits until the windows change (or `wake` becomes readable) and answers them up to date; nullopt when the
    // connection broke.
    std::optional<std::vector<FoundWindow>> next(int wake);

private:
    struct Connection;
    explicit WindowFinder(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace velarin
