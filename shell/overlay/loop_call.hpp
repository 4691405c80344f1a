#pragma once
// Runs a window-shell operation on the loop thread and waits for its outcome.
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "window_shell.hpp"

namespace velarin {

// The shell runs every posted task while its loop runs and drops it once the loop has ended, so the wait always
// ends: nullopt means the task was dropped. Called on the loop thread itself, the task runs at once (waiting
// there would block the very loop that must run it).
template <typename Task>
std::optional<std::invoke_result_t<Task&>> call_on_loop(WindowShell& shell, Task task) {
    if (shell.on_loop_thread()) return task();
    auto outcome = std::make_shared<std::promise<std::invoke_result_t<Task&>>>();
    auto answer = outcome->get_future();
    // the posted task owns the promise: dropping the task breaks it and wakes the wait
    shell.post_to_loop([outcome, &task] { outcome->set_value(task()); });
    outcome.reset();
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

}  // namespace velarin
