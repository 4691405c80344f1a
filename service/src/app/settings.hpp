#pragma once
// What the service is told at start: port, extra CORS origins, data folder, scenario, test routes.
#include <string>
#include <vector>

#include "result.hpp"

namespace velarin {

inline constexpr const char* kAppOrigins[] = {"velarin://localhost", "http://velarin.localhost"};

struct Settings {
    int port = 8100;                   // 0 picks a free port (tests)
    std::vector<std::string> origins;  // granted CORS: the app's origins plus VELARIN_SERVICE_ORIGINS
    std::string data_folder;
    std::string scenario_path;
    std::string display;
    bool control = false;
};

// From the arguments and the environment; program_folder holds the installed demo scenario.
Result<Settings> read_settings(int argc, char** argv, const std::string& program_folder);

}  // namespace velarin
