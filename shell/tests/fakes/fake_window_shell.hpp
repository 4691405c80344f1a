#pragma once
// WindowShell with a real loop thread, so that waiting on it from another thread is exercised, an executor thread,
// and failures on demand. It records window operations, and those made off the loop thread.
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

// One thread that runs the tasks posted to it in order; when destroyed it runs what is queued, then ends.
class TaskThread {
public:
    TaskThread();
    ~TaskThread();
    void post(std::function<void()> task);
    std::thread::id id() const { return thread_.get_id(); }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

struct FakeShellWindow {
    WindowAttributes attributes;
    NativeHandle handle = 0;
    bool focusable = true;
    bool hidden = false;
    WindowGeometry outer{10, 20, 300, 200};
    WindowGeometry inner{11, 40, 298, 178};
};

class FakeWindowShell final : public WindowShell {
public:
    // Adds a window as if the shell had created it.
    void add_window(const std::string& label, NativeHandle handle, bool focusable = false);

    // Test-side view; only read while the loop is idle (commands awaited).
    std::map<std::string, FakeShellWindow> windows;
    std::map<std::string, std::string> failures;  // operation name -> error text it answers
    mutable std::vector<std::string> operations;  // "name label" or "name(arguments) label", in call order
    mutable std::vector<std::string> off_loop_calls;
    std::vector<std::pair<std::string, std::string>> broadcasts;  // event, payload
    std::vector<int> exit_codes;
    NativeHandle next_handle = 1000;
    // Once set, posted tasks are dropped, as a real shell does once its loop has ended.
    std::atomic<bool> loop_ended = false;

    // The thread of each executor task so far, in order.
    std::vector<std::thread::id> executor_threads() const;
    std::thread::id loop_thread() const { return loop_.id(); }

    void post_to_loop(std::function<void()> task) override;
    void run_on_executor(std::function<void()> task) override;
    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_.id(); }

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
    void broadcast(const std::string& event, const std::string& payload) override;
    Result<void> open_url(const std::string& url) override;
    void request_exit(int code) override { exit_codes.push_back(code); }

private:
    // The planned failure of an operation, or nothing; records the call.
    std::optional<std::string> enter(const std::string& operation, const std::string& label,
                                     const std::string& arguments = "") const;
    Result<void> simple(const std::string& operation, const std::string& label, const std::string& arguments = "");

    mutable std::mutex executor_threads_lock_;
    std::vector<std::thread::id> executor_threads_;
    TaskThread loop_;
    TaskThread executor_;  // ends first: its tasks post to the loop
};

}  // namespace velarin::testing
