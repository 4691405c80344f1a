#pragma once
// What the update commands share between calls.
#include <mutex>
#include <optional>

#include "update_component.hpp"

namespace velarin {

struct UpdateState {
    std::mutex lock;
    std::optional<Update> pending;  // found by the last check, until an install takes it or a check replaces it
    bool installing = false;
    bool service_stopped = false;  // the before-install hook stopped the service during this installation
};

}  // namespace velarin
