#pragma once
// NativeWindows over an in-memory desktop, for the failures a real system cannot produce on demand.
// It counts live region objects so that a test can see that none is left behind.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "native_windows.hpp"

namespace velarin::testing {

struct FakeWindow {
    bool visible = true;
    bool iconic = false;
    std::string title;  // UTF-8
    NativeHandle owner = 0;
    std::vector<std::vector<bool>> region;  // rows of pixels taking the pointer; set by set_window_regions
    std::vector<std::vector<bool>> drawn;   // rows of pixels shown
    bool has_region = false;
};

enum class FakeStep { create_region, combine_region, set_region, cursor_position };

class FakeNativeWindows final : public NativeWindows {
public:
    static constexpr int extent = 64;  // regions are tracked on a 64x64 pixel grid

    std::map<NativeHandle, FakeWindow> windows;
    NativeHandle foreground = 0;
    std::vector<NativeHandle> foreground_requests;
    Point cursor;
    NativeHandle window_at_cursor = 0;
    std::map<NativeHandle, NativeHandle> roots;  // child window -> its root; absent: itself
    // Step that fails, and on which call of it (1 = first).
    std::map<FakeStep, int> fail_on_call;
    std::vector<std::string> misuse;  // region objects used after their release, or released twice

    bool is_window(NativeHandle window) override;
    bool is_visible(NativeHandle window) override;
    bool is_iconic(NativeHandle window) override;
    std::string window_text(NativeHandle window) override;
    RegionHandle create_rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom) override;
    bool combine_region_or(RegionHandle target, RegionHandle other) override;
    bool set_window_regions(NativeHandle window, RegionHandle drawn, RegionHandle input) override;
    void delete_region(RegionHandle region) override;
    NativeHandle foreground_window() override { return foreground; }
    NativeHandle owner(NativeHandle window) override;
    bool set_foreground(NativeHandle window) override;
    std::optional<Point> cursor_position() override;
    NativeHandle window_from_point(Point point) override;
    NativeHandle root_ancestor(NativeHandle window) override;
    std::string last_error_text() override { return "curseur illisible (fake)"; }

    FakeWindow& add(NativeHandle handle, std::string title = {}, NativeHandle owner_window = 0) {
        FakeWindow& window = windows[handle];
        window.title = std::move(title);
        window.owner = owner_window;
        return window;
    }

    std::size_t live_regions() const { return regions_.size(); }
    int calls(FakeStep step) const;
    void restart_call_counts() { calls_.clear(); }

private:
    using Grid = std::vector<std::vector<bool>>;
    bool step_fails(FakeStep step);

    std::map<RegionHandle, Grid> regions_;
    std::set<RegionHandle> deleted_;
    RegionHandle next_region_ = 1;
    std::map<FakeStep, int> calls_;
};

}  // namespace velarin::testing
