/*
 * Builds the start-up settings from the arguments, then the environment, with defaults for what is
 * unset. An unknown argument or a bad port ends the read at once with a failure, so no half-filled
 * settings come back. Origins, folder and scenario path are taken without a check here.
 */
#include "settings.hpp"

#include <algorithm>
#include <cstdlib>

#include "environment.hpp"

namespace velarin {

Result<Settings> read_settings(const std::vector<std::string>& arguments, const std::string& program_folder,
                               const std::string& data_folder) {
    Settings settings;
    for (const std::string& argument : arguments) {
        if (argument == "--control") {
            settings.control = true;
        } else {
            return fail("unknown argument: " + argument);
        }
    }
    const std::string port = environment_variable("VELARIN_SERVICE_PORT");
    if (!port.empty()) {
        char* end = nullptr;
        // strtol leaves end at the first character it did not use, so "80x" stops at x and is
        // refused.
        const long value = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || value < 0 || value > 65535) return fail("VELARIN_SERVICE_PORT is not a port: " + port);
        settings.port = static_cast<int>(value);
    }
    for (const char* origin : kAppOrigins) settings.origins.emplace_back(origin);
    const std::string extra = environment_variable("VELARIN_SERVICE_ORIGINS");
    for (std::size_t start = 0; start < extra.size();) {
        // With no comma left, min turns npos into the size, so start passes the end and the loop
        // stops. "a, ,b" adds a and b; the blank piece is dropped.
        const std::size_t end = std::min(extra.find(',', start), extra.size());
        std::string origin = extra.substr(start, end - start);
        const auto first = origin.find_first_not_of(' ');
        const auto last = origin.find_last_not_of(' ');
        if (first != std::string::npos) settings.origins.push_back(origin.substr(first, last - first + 1));
        start = end + 1;
    }
    settings.data_folder = environment_variable("VELARIN_SERVICE_DATA");
    if (settings.data_folder.empty()) settings.data_folder = data_folder;
    settings.scenario_path = environment_variable("VELARIN_SERVICE_SCENARIO");
    if (settings.scenario_path.empty()) settings.scenario_path = program_folder + "/demo-scenario.json";
    settings.display = environment_variable("DISPLAY");
    return settings;
}

}  // namespace velarin
