/*
 * Runs queued tasks on detached worker threads. Each worker shares ownership of the queue, so one
 * still busy after stop has given up waiting can finish without touching a destroyed Executor.
 */
#include "executor.hpp"

#include <thread>
#include <utility>

namespace velarin {

Executor::Executor(unsigned workers) : queue_(std::make_shared<Queue>()) {
    for (unsigned i = 0; i < workers; ++i) {
        std::thread([queue = queue_] {
            std::unique_lock guard(queue->lock);
            for (;;) {
                queue->wake.wait(guard, [&] { return queue->stopping || !queue->tasks.empty(); });
                if (queue->stopping) return;
                std::function<void()> task = std::move(queue->tasks.front());
                queue->tasks.pop_front();
                ++queue->running;
                // The lock is released while the task runs, so other workers and run can reach the
                // queue.
                guard.unlock();
                task();
                task = nullptr;  // what the task holds goes before it counts as finished
                guard.lock();
                --queue->running;
                queue->idle.notify_all();
            }
        }).detach();
    }
}

Executor::~Executor() { stop(std::chrono::seconds(1)); }

void Executor::run(std::function<void()> task) {
    {
        std::lock_guard guard(queue_->lock);
        // Tasks handed over after stop are dropped silently.
        if (queue_->stopping) return;
        queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
}

void Executor::stop(std::chrono::milliseconds bound) {
    // Pending tasks are moved out and destroyed without the lock, since destroying what they hold
    // could call back into run and deadlock.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(queue_->lock);
        queue_->stopping = true;
        dropped.swap(queue_->tasks);
    }
    queue_->wake.notify_all();
    dropped.clear();
    std::unique_lock guard(queue_->lock);
    queue_->idle.wait_for(guard, bound, [&] { return queue_->running == 0; });
}

}  // namespace velarin
