#include "executor.hpp"

#include <thread>

namespace velarin {

Executor::Executor(unsigned workers) : queue_(std::make_shared<Queue>()) {
    for (unsigned i = 0; i < workers; ++i) {
        std::thread([queue = queue_] {
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock guard(queue->lock);
                    queue->wake.wait(guard, [&] { return queue->stopping || !queue->tasks.empty(); });
                    if (queue->stopping) return;
                    task = std::move(queue->tasks.front());
                    queue->tasks.pop_front();
                }
                task();
            }
        }).detach();
    }
}

Executor::~Executor() {
    {
        std::lock_guard guard(queue_->lock);
        queue_->stopping = true;
    }
    queue_->wake.notify_all();
}

void Executor::run(std::function<void()> task) {
    {
        std::lock_guard guard(queue_->lock);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
}

}  // namespace velarin
