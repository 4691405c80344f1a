#pragma once
// What the update commands share between calls.
#include <mutex>
#include <optional>
#include <string>

namespace velarin {

// An update found by a check; the update component keeps whatever else it needs.
struct PendingUpdate {
    std::string version;
};

struct UpdateState {
    std::mutex lock;
    std::optional<PendingUpdate> pending;
    bool installing = false;
    bool service_stopped = false;
};

}  // namespace velarin
