#pragma once
// The service from its settings to its end, the same on every platform; each platform's main gives it what only
// that platform can do.
#include <functional>
#include <string>
#include <vector>

#include "folder_watcher.hpp"
#include "stop_signal.hpp"
#include "window_finder.hpp"

namespace velarin {

struct ServicePlatform {
    std::string program_folder;  // holds the installed demo scenario
    std::string data_folder;     // the database's place unless the environment names another
    WatchFolder watch_folder;
    // Follows the player's windows until `stop`, publishing the whole list whenever it changes (empty while none
    // can be seen).
    std::function<void(const std::string& display, const std::function<void(std::vector<FoundWindow>)>& publish,
                       StopSignal& stop)>
        follow_windows;
    // Starts watching the system's own stop requests (signals, console events), each reported with its name.
    std::function<void(const std::function<void(const std::string& why)>& stop)> watch_stop_requests;
};

// Prints VELARIN_READY once it serves HTTP on 127.0.0.1, logs to standard error, and ends when its standard input
// closes or a stop request comes; the exit code. Threads still blocked on input may remain: leave with _Exit.
int run_service(const std::vector<std::string>& arguments, const ServicePlatform& platform);

}  // namespace velarin
