#pragma once
// Worker threads for the asynchronous commands: several tasks may run at once, none on the loop thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velarin {

class Executor {
public:
    explicit Executor(unsigned workers);
    // Workers are detached: a task still waiting for the loop when the application ends must not hold up the exit.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void run(std::function<void()> task);

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    std::shared_ptr<Queue> queue_;
};

}  // namespace velarin
