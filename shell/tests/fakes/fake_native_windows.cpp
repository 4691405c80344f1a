/*
 * Keeps windows and pixel regions in maps and answers window queries from them, so a test arranges
 * a desktop by filling the public fields. A region starts in create_rect_region, may be merged by
 * combine_region_or, and leaves the live set through set_window_regions, which moves it into a
 * window, or through delete_region. Using a region after that is noted in misuse. Creating,
 * merging and installing regions and reading the cursor also ask step_fails whether the test
 * planned a failure.
 */
#include "fake_native_windows.hpp"

#include <algorithm>

namespace velarin::testing {

bool FakeNativeWindows::step_fails(FakeStep step) {
    // The count goes up even when the step is then made to fail, so a plan hits one call only:
    // with a planned 2, calls 1 and 3 succeed and call 2 fails.
    const int call = ++calls_[step];
    const auto planned = fail_on_call.find(step);
    return planned != fail_on_call.end() && planned->second == call;
}

int FakeNativeWindows::calls(FakeStep step) const {
    const auto found = calls_.find(step);
    return found == calls_.end() ? 0 : found->second;
}

bool FakeNativeWindows::is_window(NativeHandle window) { return windows.contains(window); }

bool FakeNativeWindows::is_visible(NativeHandle window) {
    return windows.contains(window) && windows.at(window).visible;
}

bool FakeNativeWindows::is_iconic(NativeHandle window) { return windows.contains(window) && windows.at(window).iconic; }

std::string FakeNativeWindows::window_text(NativeHandle window) {
    return windows.contains(window) ? windows.at(window).title : std::string();
}

RegionHandle FakeNativeWindows::create_rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                                   std::int32_t bottom) {
    if (step_fails(FakeStep::create_region)) return 0;
    Grid grid(extent, std::vector<bool>(extent, false));
    // Clips to the grid, with right and bottom excluded: left -5 and right 3 fill columns 0 to 2.
    // If right is not above left, nothing is filled, but the handle is still live.
    for (std::int64_t y = std::max(top, 0); y < std::min<std::int64_t>(bottom, extent); ++y)
        for (std::int64_t x = std::max(left, 0); x < std::min<std::int64_t>(right, extent); ++x) grid[y][x] = true;
    const RegionHandle handle = next_region_++;
    regions_.emplace(handle, std::move(grid));
    return handle;
}

bool FakeNativeWindows::combine_region_or(RegionHandle target, RegionHandle other) {
    // Checked before step_fails, so a misuse does not use up a planned call number.
    if (!regions_.contains(target) || !regions_.contains(other)) {
        misuse.push_back("combine on a region that is not alive");
        return false;
    }
    if (step_fails(FakeStep::combine_region)) return false;
    Grid& into = regions_.at(target);
    const Grid& from = regions_.at(other);
    for (int y = 0; y < extent; ++y)
        for (int x = 0; x < extent; ++x) into[y][x] = into[y][x] || from[y][x];
    return true;
}

bool FakeNativeWindows::set_window_regions(NativeHandle window, RegionHandle drawn, RegionHandle input) {
    if (!regions_.contains(drawn) || !regions_.contains(input)) {
        misuse.push_back("installing a region that is not alive");
        return false;
    }
    // On this failure both regions stay live, and the caller still has to delete them.
    if (step_fails(FakeStep::set_region) || !windows.contains(window)) return false;
    FakeWindow& target = windows.at(window);
    target.drawn = std::move(regions_.at(drawn));
    target.region = std::move(regions_.at(input));
    target.has_region = true;
    regions_.erase(drawn);  // the system owns them now
    regions_.erase(input);
    return true;
}

void FakeNativeWindows::delete_region(RegionHandle region) {
    // A region moved into a window is in neither set, so the second test catches its deletion.
    // Handles are not reused, as next_region_ only grows.
    if (deleted_.contains(region) || !regions_.contains(region)) {
        misuse.push_back("deleting a region that is not alive (twice, or owned by a window)");
        return;
    }
    regions_.erase(region);
    deleted_.insert(region);
}

NativeHandle FakeNativeWindows::owner(NativeHandle window) {
    return windows.contains(window) ? windows.at(window).owner : 0;
}

bool FakeNativeWindows::set_foreground(NativeHandle window) {
    foreground_requests.push_back(window);
    foreground = window;
    return true;
}

std::optional<Point> FakeNativeWindows::cursor_position() {
    if (step_fails(FakeStep::cursor_position)) return std::nullopt;
    return cursor;
}

NativeHandle FakeNativeWindows::window_from_point(Point) { return window_at_cursor; }

NativeHandle FakeNativeWindows::root_ancestor(NativeHandle window) {
    const auto found = roots.find(window);
    return found == roots.end() ? window : found->second;
}

}  // namespace velarin::testing
