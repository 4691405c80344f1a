#pragma once
// Where the rooms' clients keep their data on this machine. One definition per platform.
#include <string>
#include <vector>

namespace velarin {

// The users' AppData folders the clients write under, as patterns whose "*" segments stand for any one folder.
std::vector<std::string> app_data_patterns();

}  // namespace velarin
