#include <cstdlib>

#include "environment.hpp"

namespace velarin {

// The bytes as the environment holds them: UTF-8 wherever the service runs.
std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace velarin
