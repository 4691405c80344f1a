#pragma once
// The one JSON type of the service.
#include <nlohmann/json.hpp>

namespace velarin {

using Json = nlohmann::json;

}  // namespace velarin
