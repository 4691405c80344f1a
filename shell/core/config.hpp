#pragma once
// The fixed application configuration, compiled into the executable from one JSON file.
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "window_shell.hpp"

namespace velarin {

// Which windows may use the shell's generic window and event operations, and which operations.
struct AccessRules {
    std::vector<std::string> window_patterns;  // exact labels, or a prefix ending in "*"
    std::vector<std::string> operations;       // "window:setPosition", "event:emit", ...

    bool covers(std::string_view label) const;
    bool allows(std::string_view label, std::string_view operation) const;
};

struct AppConfig {
    std::string version;
    std::string identifier;
    std::string package_name;
    WindowAttributes main_window;
    std::string content_security_policy;  // the header value served with every page response
    AccessRules access;
    Json components = Json::object();  // component sections; "updater" only in builds that add it
};

// The configuration text compiled into this executable.
std::string_view embedded_config_text();

Result<AppConfig> parse_app_config(std::string_view text);

// True when the configuration carries a usable "updater" section and the caller is the main window.
bool updates_available(const Json& components, std::string_view caller_label);

}  // namespace velarin
