#pragma once
// The HTTP face of the service: routing, CORS for the app's origins, body checks, injected faults.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "faults.hpp"
#include "service_state.hpp"

namespace velarin {

inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// Wakes every injected delay when the service stops.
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

struct HttpOptions {
    std::vector<std::string> origins;
    bool control = false;
};

void install_routes(httplib::Server& server, ServiceState& state, FaultTable& faults, StopSignal& stop,
                    const HttpOptions& options);

}  // namespace velarin
