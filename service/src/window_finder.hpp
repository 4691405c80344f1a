#pragma once
// Finds the top-level windows of the X display with their titles and client-area geometry.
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

    // Viewable client windows, sorted by handle; nullopt when the connection broke.
    std::optional<std::vector<FoundWindow>> list();

private:
    struct Connection;
    explicit WindowFinder(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace velarin
