/*
 * Answers window queries from plain containers: create_window and add fill `windows`, which the
 * label, title and visibility queries read, while calls that would change a window only append to
 * `operations` and succeed, so the map does not follow a show, close or destroy. Work for the loop
 * waits in a queue until drain_until takes it off, one task at a time, on the calling thread.
 * `lock_` guards that queue and `executor_threads`; the other containers have no guard and belong
 * to the loop thread.
 */
#pragma once
// A WindowShell for bridge tests: the test thread plays the loop (drain() runs what was posted), executor tasks
// run on their own threads, window operations are recorded.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "window_shell.hpp"

namespace velarin::testing {

class TestShell final : public WindowShell {
public:
    ~TestShell() override {
        // Joined here, before the members are destroyed, because a running task may still post to
        // the queue. A task that waits for loop work would block this for good, as nothing drains
        // any more.
        for (auto& worker : workers_) worker.join();
    }

    std::map<std::string, WindowAttributes> windows;
    std::vector<std::string> operations;  // "op label", in call order
    std::vector<std::pair<std::string, std::string>> broadcasts;
    std::vector<std::thread::id> executor_threads;
    // The thread that builds the shell counts as the loop, so build it on the thread that drains.
    std::thread::id loop_thread = std::this_thread::get_id();

    void add(const std::string& label) {
        WindowAttributes attributes;
        attributes.label = label;
        windows[label] = attributes;
    }

    // Runs the posted tasks until `done` holds or the time is up.
    template <typename Done>
    bool drain_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock guard(lock_);
            // Gives up only when the queue is still empty at the deadline; a task already queued
            // is run even after it, and then `done` is asked again.
            if (!wake_.wait_until(guard, deadline, [&] { return !posted_.empty(); })) return false;
            auto task = std::move(posted_.front());
            posted_.pop_front();
            // Released before the call, since a task that posts again takes the same lock.
            guard.unlock();
            task();
        }
        return true;
    }

    void post_to_loop(std::function<void()> task) override {
        {
            std::lock_guard guard(lock_);
            posted_.push_back(std::move(task));
        }
        wake_.notify_all();
    }
    void run_on_executor(std::function<void()> task) override {
        // `workers_` grows without the lock, so tasks must be handed over from one thread at a
        // time.
        workers_.emplace_back([this, task = std::move(task)] {
            {
                std::lock_guard guard(lock_);
                executor_threads.push_back(std::this_thread::get_id());
            }
            task();
        });
    }
    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread; }

    Result<void> create_window(const WindowAttributes& attributes) override {
        windows[attributes.label] = attributes;
        return record("create", attributes.label);
    }
    bool has_window(const std::string& label) const override { return windows.count(label) != 0; }
    std::vector<std::string> window_labels() const override {
        std::vector<std::string> labels;
        for (const auto& [label, attributes] : windows) labels.push_back(label);
        return labels;
    }
    Result<NativeHandle> native_handle(const std::string&) override { return NativeHandle{42}; }
    Result<std::string> title(const std::string& label) override { return windows[label].title; }
    Result<bool> is_visible(const std::string& label) override { return windows[label].visible; }
    Result<double> scale_factor(const std::string&) override { return 1.0; }
    // All eight numbers of the two geometries differ, so a test can tell outer from inner and one
    // field from another.
    Result<WindowGeometry> outer_geometry(const std::string&) override { return WindowGeometry{10, 20, 300, 200}; }
    Result<WindowGeometry> inner_geometry(const std::string&) override { return WindowGeometry{11, 40, 298, 178}; }
    Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) override {
        // Gives, for x 5 and y 7 on the window main, the entry "setPosition 5,7 main".
        return record("setPosition " + std::to_string(x) + "," + std::to_string(y), label);
    }
    Result<void> set_size(const std::string& label, std::int32_t width, std::int32_t height) override {
        return record("setSize " + std::to_string(width) + "x" + std::to_string(height), label);
    }
    Result<void> show(const std::string& label) override { return record("show", label); }
    Result<void> hide(const std::string& label) override { return record("hide", label); }
    Result<void> close(const std::string& label) override { return record("close", label); }
    Result<void> destroy(const std::string& label) override { return record("destroy", label); }
    // The entry is the same for true and false.
    Result<void> set_focusable(const std::string& label, bool) override { return record("setFocusable", label); }
    Result<void> focus(const std::string& label) override { return record("focus", label); }
    void broadcast(const std::string& event, const std::string& payload) override {
        broadcasts.emplace_back(event, payload);
    }
    Result<void> open_url(const std::string& url) override { return record("openUrl", url); }
    void request_exit(int code) override { exit_codes.push_back(code); }

    std::vector<int> exit_codes;

private:
    Result<void> record(const std::string& op, const std::string& label) {
        operations.push_back(op + " " + label);
        return {};
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::thread> workers_;
};

}  // namespace velarin::testing
