#pragma once
// Runs a window-shell operation on the loop thread and waits for its outcome.
#include <future>
#include <type_traits>
#include <utility>

#include "window_shell.hpp"

namespace velarin {

// The shell runs every posted task, so the wait always ends. Called on the loop thread itself, the task
// runs at once (waiting there would block the very loop that must run it).
template <typename Task>
std::invoke_result_t<Task&> call_on_loop(WindowShell& shell, Task task) {
    if (shell.on_loop_thread()) return task();
    std::promise<std::invoke_result_t<Task&>> outcome;
    auto answer = outcome.get_future();
    shell.post_to_loop([&] { outcome.set_value(task()); });
    return answer.get();
}

}  // namespace velarin
