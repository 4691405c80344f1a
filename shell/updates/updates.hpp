#pragma once
// The update commands: availability, check and install around the update component, with the update state and
// the local service stopped before the installer starts.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"
#include "update_component.hpp"
#include "update_state.hpp"

namespace velarin {

inline constexpr std::string_view updates_unavailable_text = "Les mises à jour sont indisponibles dans cette version.";
inline constexpr std::string_view install_running_text = "Une installation est déjà en cours.";
inline constexpr std::string_view check_first_text = "Vérifiez les mises à jour avant de lancer l’installation.";
inline constexpr std::string_view check_again_text = "Vérifiez de nouveau les mises à jour avant de les installer.";

struct UpdateLimits {
    std::chrono::milliseconds check{std::chrono::seconds(15)};
    std::chrono::milliseconds download{std::chrono::seconds(600)};
};

// The local service as the install command needs it: stopped by the hook, started again afterwards.
struct ServiceControl {
    std::function<void()> stop;
    std::function<void()> start;
};

struct UpdateServices {
    const Json& components;
    std::string_view running_version;
    UpdateState& state;
    UpdateComponent* component;  // null when none is registered
    ServiceControl service;
    UpdateLimits limits;
};

// The running version for the main window when updates are configured; null otherwise. Never refused.
Json update_version(const Json& components, std::string_view version, std::string_view caller_label);

Result<Json> check_update(const UpdateServices& services, std::string_view caller_label);
Result<Json> install_update(const UpdateServices& services, std::string_view caller_label, const std::string& version);

}  // namespace velarin
