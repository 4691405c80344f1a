#pragma once
// Worker threads for the asynchronous commands: several tasks may run at once, none on the loop thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velarin {

class Executor {
public:
    explicit Executor(unsigned workers);
    // Stops with a bound of one second (see stop).
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void run(std::function<void()> task);

    // Drops the tasks not started yet and waits up to `bound` for the running ones, so that their owner outlives
    // them. Workers are detached: a task still busy after the bound must not hold up the exit.
    void stop(std::chrono::milliseconds bound);

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::function<void()>> tasks;
        unsigned running = 0;
        bool stopping = false;
    };
    std::shared_ptr<Queue> queue_;
};

}  // namespace velarin
