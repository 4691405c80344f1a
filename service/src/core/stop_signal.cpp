/*
 * Keeps a one-way stop flag under a mutex; stopping wakes the sleepers, then runs the registered
 * callbacks.
 */
#include "stop_signal.hpp"

namespace velarin {

void StopSignal::stop() {
    // Taken out under the lock but run after it: a callback that calls stopped() would otherwise
    // deadlock.
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        callbacks.swap(callbacks_);
    }
    changed_.notify_all();
    for (const auto& callback : callbacks) callback();
}

void StopSignal::on_stop(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            callbacks_.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

bool StopSignal::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StopSignal::sleep_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and sees a stop that came before the wait.
    return !changed_.wait_for(lock, delay, [&] { return stopped_; });
}

}  // namespace velarin
