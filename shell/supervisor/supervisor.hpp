#pragma once
// Starts, watches and stops the local tracking service. Nothing is ever retried: every problem becomes a failed
// BackendStatus that the main page shows.
#include <chrono>
#include <string_view>

#include "runtime.hpp"

namespace velarin {

inline constexpr std::string_view ready_marker = "VELARIN_READY";
inline constexpr std::chrono::milliseconds port_probe_limit{250};
inline constexpr std::chrono::milliseconds stop_poll_interval{50};
inline constexpr std::chrono::seconds stop_grace{8};

// Resets the status to starting, probes the port, creates the log file and launches the service with an output
// watcher. Runs on the caller's thread; returns once the process is started (or has failed).
void launch_service(Os& os, Runtime& runtime);

// Closes the service's stdin, waits up to the grace for it to end, then terminates it. Leaves the status unchanged.
// Does nothing when runtime is null (never registered) or no service is stored.
void stop_service(Runtime* runtime, std::chrono::milliseconds grace = stop_grace);

// True for the ready marker followed only by blanks (space, tab, newline, form feed, carriage return).
bool is_ready_line(std::string_view line);

BackendStatus service_status(Runtime& runtime);

}  // namespace velarin
