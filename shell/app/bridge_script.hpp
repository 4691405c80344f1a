#pragma once
// The page-side bridge (bridge.js), injected by every shell with its own origin and transport.
#include <string_view>

namespace velarin {

// The text of a function (label, origin, connect) to call in the page.
std::string_view bridge_script_text();

}  // namespace velarin
