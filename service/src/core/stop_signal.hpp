#pragma once
// Tells the service's threads that it is stopping, and wakes those that wait.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velarin {

class StopSignal {
public:
    void stop();
    bool stopped() const;
    // Waits for the delay; false when stopped meanwhile.
    bool sleep_for(std::chrono::milliseconds delay);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

}  // namespace velarin
