#pragma once
// The update commands. This build carries no update component: with or without an "updater" section, checking
// and installing are refused as unavailable; the running version is reported only when a section is configured.
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"

namespace velarin {

inline constexpr std::string_view updates_unavailable_text = "Les mises à jour sont indisponibles dans cette version.";

// The running version for the main window when updates are configured; null otherwise. Never refused.
Json update_version(const Json& components, std::string_view version, std::string_view caller_label);

Result<Json> check_update(const Json& components, std::string_view caller_label);
Result<Json> install_update(const Json& components, std::string_view caller_label, const std::string& version);

}  // namespace velarin
