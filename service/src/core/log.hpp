#pragma once
// The service's log: one line per event on standard error, which the shell keeps as its log file.
#include <cstdio>
#include <mutex>
#include <string_view>

#include "clock.hpp"

namespace velarin {

inline void log_line(std::string_view message) {
    static std::mutex mutex;
    const std::string line = utc_now_iso() + " " + std::string(message) + "\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace velarin
