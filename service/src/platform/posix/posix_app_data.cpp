#include <cstdlib>

#include "app_data.hpp"

namespace velarin {

// The clients run under Wine here: their AppData is in the Wine prefix of the user.
std::vector<std::string> app_data_patterns() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return {std::string(home) + "/.wine/drive_c/users/*/AppData"};
}

}  // namespace velarin
