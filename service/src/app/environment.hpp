#pragma once
// The process's environment, as UTF-8 text like every path of the service. One definition per platform.
#include <string>

namespace velarin {

// The variable's value; empty when it is not set.
std::string environment_variable(const char* name);

}  // namespace velarin
