#include "settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace velarin {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string default_data_folder() {
    const std::string xdg = environment("XDG_DATA_HOME");
    if (!xdg.empty()) return xdg + "/velarin/hud-service";
    const std::string home = environment("HOME");
    return (home.empty() ? std::string(".") : home + "/.local/share") + "/velarin/hud-service";
}

}  // namespace

Result<Settings> read_settings(int argc, char** argv, const std::string& program_folder) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--control") {
            settings.control = true;
        } else {
            return fail("unknown argument: " + std::string(argument));
        }
    }
    const std::string port = environment("VELARIN_SERVICE_PORT");
    if (!port.empty()) {
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || value < 0 || value > 65535) return fail("VELARIN_SERVICE_PORT is not a port: " + port);
        settings.port = static_cast<int>(value);
    }
    for (const char* origin : kAppOrigins) settings.origins.emplace_back(origin);
    const std::string extra = environment("VELARIN_SERVICE_ORIGINS");
    for (std::size_t start = 0; start < extra.size();) {
        const std::size_t end = std::min(extra.find(',', start), extra.size());
        std::string origin = extra.substr(start, end - start);
        const auto first = origin.find_first_not_of(' ');
        const auto last = origin.find_last_not_of(' ');
        if (first != std::string::npos) settings.origins.push_back(origin.substr(first, last - first + 1));
        start = end + 1;
    }
    settings.data_folder = environment("VELARIN_SERVICE_DATA");
    if (settings.data_folder.empty()) settings.data_folder = default_data_folder();
    settings.scenario_path = environment("VELARIN_SERVICE_SCENARIO");
    if (settings.scenario_path.empty()) settings.scenario_path = program_folder + "/demo-scenario.json";
    settings.display = environment("DISPLAY");
    return settings;
}

}  // namespace velarin
