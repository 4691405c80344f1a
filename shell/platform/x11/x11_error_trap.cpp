/*
 * Keeps a process-wide table of X connections and their error slots, which the installed handler
 * consults for each error. A mutex guards it, so connections can register and fail on different
 * threads.
 */
#include "x11_error_trap.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace velarin {

namespace {

struct ErrorTrap {
    std::mutex mutex;
    std::vector<std::pair<Display*, int*>> displays;  // connection -> where its last error code goes
    XErrorHandler previous = nullptr;
};

ErrorTrap& error_trap() {
    static ErrorTrap trap;
    return trap;
}

int record_error(Display* display, XErrorEvent* event) {
    ErrorTrap& trap = error_trap();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(trap.mutex);
        for (auto& [known, code] : trap.displays) {
            if (known == display) {
                *code = event->error_code;
                return 0;
            }
        }
        // Copied under the lock and called after it, so the older handler may call back into these
        // functions without a deadlock.
        previous = trap.previous;
    }
    return previous ? previous(display, event) : 0;
}

}  // namespace

void trap_x_errors(Display* display, int* code) {
    ErrorTrap& trap = error_trap();
    std::lock_guard lock(trap.mutex);
    trap.displays.emplace_back(display, code);
    XErrorHandler replaced = XSetErrorHandler(record_error);
    // A second registration gets record_error back; storing it would make the handler call itself
    // without end.
    if (replaced != record_error) trap.previous = replaced;
}

void release_x_errors(Display* display) {
    ErrorTrap& trap = error_trap();
    std::lock_guard lock(trap.mutex);
    std::erase_if(trap.displays, [display](const auto& entry) { return entry.first == display; });
}

}  // namespace velarin
