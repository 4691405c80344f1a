#pragma once
// Tells the service's threads that it is stopping, and wakes those that wait.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace velarin {

class StopSignal {
public:
    void stop();
    bool stopped() const;
    // Called once, on the stopping thread, when the stop comes (at once when it came already): it ends a wait
    // that only the platform can end.
    void on_stop(std::function<void()> callback);
    // Waits for the delay; false when stopped meanwhile.
    bool sleep_for(std::chrono::milliseconds delay);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    std::vector<std::function<void()>> callbacks_;
};

}  // namespace velarin
