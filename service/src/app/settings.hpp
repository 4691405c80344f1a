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

// From the arguments (the program's name left out) and the environment; program_folder holds the installed demo
// scenario; data_folder is the platform's place for the database, unless the environment names another.
Result<Settings> read_settings(const std::vector<std::string>& arguments, const std::string& program_folder,
                               const std::string& data_folder);

}  // namespace velarin
