#pragma once
// The shell's one managed state: the service supervisor's shared state and the update state.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "json.hpp"
#include "os.hpp"
#include "update_state.hpp"

namespace velarin {

struct BackendStatus {
    enum class State { starting, ready, failed };
    State state = State::starting;
    std::string message;  // non-empty for failed only

    static BackendStatus starting() { return {}; }
    static BackendStatus ready() { return {State::ready, {}}; }
    static BackendStatus failed(std::string text) { return {State::failed, std::move(text)}; }

    Json to_json() const;
    bool operator==(const BackendStatus&) const = default;
};

struct ServiceProcess {
    std::unique_ptr<ChildProcess> process;  // owns the process handle and the write end of its stdin
    std::uint32_t id = 0;
};

struct SupervisorState {
    std::mutex lock;
    std::optional<ServiceProcess> service;
    BackendStatus status;
};

struct Runtime {
    std::string service_name = "hud";
    std::shared_ptr<SupervisorState> supervisor = std::make_shared<SupervisorState>();
    UpdateState updates;
    std::uint16_t port = 8100;
};

}  // namespace velarin
