/*
 * Runs a window shell in memory on two worker threads, one standing for the event loop and one for
 * the executor. TaskThread supplies both: posted tasks wait in a queue under a mutex and run one
 * at a time. Window operations that return a Result pass through enter, which logs the call, notes
 * whether it came from outside the loop thread and looks up a planned failure; only then do they
 * touch the windows map. That map and the logs have no lock, so callers are expected to reach them
 * through post_to_loop.
 */
#include "fake_window_shell.hpp"

namespace velarin::testing {

TaskThread::TaskThread() {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // An empty queue here means stopping_ is set. Testing the queue rather than the flag
            // lets tasks still queued run before the thread ends.
            if (tasks_.empty()) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is released while the task runs, so the task can post to this same thread
            // without a deadlock.
            lock.unlock();
            task();
            lock.lock();
        }
    });
}

TaskThread::~TaskThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // Waits for the rest of the queue to run, so the destructor must not be called from a task on
    // this thread: a thread cannot join itself.
    thread_.join();
}

void TaskThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void FakeWindowShell::post_to_loop(std::function<void()> task) {
    if (loop_ended) return;
    loop_.post(std::move(task));
}

void FakeWindowShell::run_on_executor(std::function<void()> task) {
    executor_.post([this, task = std::move(task)] {
        {
            // Recorded before the task runs, so a test that waits for the task's effect finds its
            // thread listed.
            std::lock_guard lock(executor_threads_lock_);
            executor_threads_.push_back(std::this_thread::get_id());
        }
        task();
    });
}

std::vector<std::thread::id> FakeWindowShell::executor_threads() const {
    std::lock_guard lock(executor_threads_lock_);
    return executor_threads_;
}

void FakeWindowShell::add_window(const std::string& label, NativeHandle handle, bool focusable) {
    FakeShellWindow window;
    window.attributes.label = label;
    window.handle = handle;
    window.focusable = focusable;
    windows[label] = window;
}

std::optional<std::string> FakeWindowShell::enter(const std::string& operation, const std::string& label,
                                                  const std::string& arguments) const {
    // Arguments "10,20" give "set_position(10,20) overlay-5"; without arguments the entry is "show
    // overlay-5".
    const std::string call = operation + (arguments.empty() ? "" : "(" + arguments + ")") + " " + label;
    operations.push_back(call);
    if (!on_loop_thread()) off_loop_calls.push_back(call);
    // Looked up by operation alone, whatever the label. The entry stays, so the operation keeps
    // failing until the test removes it.
    const auto planned = failures.find(operation);
    if (planned != failures.end()) return planned->second;
    return std::nullopt;
}

Result<void> FakeWindowShell::simple(const std::string& operation, const std::string& label,
                                     const std::string& arguments) {
    // A planned failure wins over a missing window. After a success the label is in the map, so
    // callers can use windows.at.
    if (auto failure = enter(operation, label, arguments)) return fail(*failure);
    if (!windows.contains(label)) return fail("no window " + label);
    return {};
}

Result<void> FakeWindowShell::create_window(const WindowAttributes& attributes) {
    if (auto failure = enter("create_window", attributes.label)) return fail(*failure);
    // Refusals come before next_handle moves, so a refused creation uses up no handle.
    if (windows.contains(attributes.label)) return fail("a window labelled " + attributes.label + " exists");
    if (attributes.label.find(' ') != std::string::npos) return fail("invalid label " + attributes.label);
    FakeShellWindow window;
    window.attributes = attributes;
    window.handle = next_handle++;
    window.focusable = attributes.focusable;
    window.hidden = !attributes.visible;
    windows[attributes.label] = window;
    return {};
}

// The call is logged, but a failure planned for it has no effect on the answer.
bool FakeWindowShell::has_window(const std::string& label) const {
    (void)enter("has_window", label);
    return windows.contains(label);
}

std::vector<std::string> FakeWindowShell::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
}

Result<NativeHandle> FakeWindowShell::native_handle(const std::string& label) {
    if (auto failure = enter("native_handle", label)) return fail(*failure);
    if (!windows.contains(label)) return fail("no window " + label);
    return windows.at(label).handle;
}

Result<std::string> FakeWindowShell::title(const std::string& label) {
    if (auto outcome = simple("title", label); !outcome) return fail(outcome.error());
    return windows.at(label).attributes.title;
}

Result<bool> FakeWindowShell::is_visible(const std::string& label) {
    if (auto outcome = simple("is_visible", label); !outcome) return fail(outcome.error());
    return !windows.at(label).hidden;
}

Result<double> FakeWindowShell::scale_factor(const std::string& label) {
    if (auto outcome = simple("scale_factor", label); !outcome) return fail(outcome.error());
    return 1.0;
}

Result<WindowGeometry> FakeWindowShell::outer_geometry(const std::string& label) {
    if (auto outcome = simple("outer_geometry", label); !outcome) return fail(outcome.error());
    return windows.at(label).outer;
}

Result<WindowGeometry> FakeWindowShell::inner_geometry(const std::string& label) {
    if (auto outcome = simple("inner_geometry", label); !outcome) return fail(outcome.error());
    return windows.at(label).inner;
}

Result<void> FakeWindowShell::set_position(const std::string& label, std::int32_t x, std::int32_t y) {
    // Only logged: the stored geometry stays as it was.
    return simple("set_position", label, std::to_string(x) + "," + std::to_string(y));
}

Result<void> FakeWindowShell::set_size(const std::string& label, std::int32_t width, std::int32_t height) {
    return simple("set_size", label, std::to_string(width) + "x" + std::to_string(height));
}

Result<void> FakeWindowShell::show(const std::string& label) {
    Result<void> outcome = simple("show", label);
    if (outcome) windows.at(label).hidden = false;
    return outcome;
}

Result<void> FakeWindowShell::hide(const std::string& label) {
    Result<void> outcome = simple("hide", label);
    if (outcome) windows.at(label).hidden = true;
    return outcome;
}

Result<void> FakeWindowShell::close(const std::string& label) {
    Result<void> outcome = simple("close", label);
    if (outcome) windows.erase(label);
    return outcome;
}

Result<void> FakeWindowShell::destroy(const std::string& label) {
    Result<void> outcome = simple("destroy", label);
    if (outcome) windows.erase(label);
    return outcome;
}

Result<void> FakeWindowShell::set_focusable(const std::string& label, bool focusable) {
    // The flag is part of the operation name, so a test can make one direction fail alone, with
    // the key "set_focusable(false)".
    Result<void> outcome = simple(focusable ? "set_focusable(true)" : "set_focusable(false)", label);
    if (outcome) windows.at(label).focusable = focusable;
    return outcome;
}

Result<void> FakeWindowShell::focus(const std::string& label) { return simple("focus", label); }

void FakeWindowShell::broadcast(const std::string& event, const std::string& payload) {
    broadcasts.emplace_back(event, payload);
}

Result<void> FakeWindowShell::open_url(const std::string& url) {
    // The address takes the label's place in the log, and no window is needed.
    if (auto failure = enter("open_url", url)) return fail(*failure);
    return {};
}

}  // namespace velarin::testing
