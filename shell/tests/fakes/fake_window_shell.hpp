#pragma once
// WindowShell with a real loop thread, so that waiting on it from another thread is exercised, and with
// failures on demand. It refuses window operations made off the loop thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "window_shell.hpp"

namespace velarin::testing {

struct FakeShellWindow {
    WindowAttributes attributes;
    NativeHandle handle = 0;
    bool focusable = true;
    bool hidden = false;
};

class FakeWindowShell final : public WindowShell {
public:
    FakeWindowShell();
    ~FakeWindowShell() override;

    // Adds a window as if the shell had created it.
    void add_window(const std::string& label, NativeHandle handle, bool focusable = false);

    // Test-side view; only read while the loop is idle (commands awaited).
    std::map<std::string, FakeShellWindow> windows;
    std::map<std::string, std::string> failures;  // operation name -> error text it answers
    mutable std::vector<std::string> operations;  // "name label", in call order
    mutable std::vector<std::string> off_loop_calls;
    NativeHandle next_handle = 1000;
    // Once set, posted tasks are dropped, as a real shell does once its loop has ended.
    std::atomic<bool> loop_ended = false;

    void post_to_loop(std::function<void()> task) override;
    void run_on_executor(std::function<void()> task) override { task(); }
    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_.get_id(); }

    Result<void> create_window(const WindowAttributes& attributes) override;
    bool has_window(const std::string& label) const override;
    std::vector<std::string> window_labels() const override;
    Result<NativeHandle> native_handle(const std::string& label) override;
    Result<std::string> title(const std::string& label) override;
    Result<bool> is_visible(const std::string& label) override;
    Result<double> scale_factor(const std::string& label) override;
    Result<WindowGeometry> outer_geometry(const std::string& label) override;
    Result<WindowGeometry> inner_geometry(const std::string& label) override;
    Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) override;
    Result<void> set_size(const std::string& label, std::int32_t width, std::int32_t height) override;
    Result<void> show(const std::string& label) override;
    Result<void> hide(const std::string& label) override;
    Result<void> close(const std::string& label) override;
    Result<void> destroy(const std::string& label) override;
    Result<void> set_focusable(const std::string& label, bool focusable) override;
    Result<void> focus(const std::string& label) override;
    void broadcast(const std::string&, const std::string&) override {}
    Result<void> open_url(const std::string&) override { return {}; }
    void request_exit(int) override {}

private:
    // The planned failure of an operation, or nothing; records the call.
    std::optional<std::string> enter(const std::string& operation, const std::string& label) const;
    Result<void> simple(const std::string& operation, const std::string& label);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread loop_;
};

}  // namespace velarin::testing
