#pragma once
// Wall-clock times as the service writes and reads them: ISO 8601 UTC with milliseconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velarin {

std::string utc_now_iso();

// Milliseconds since the epoch of an ISO 8601 UTC text "YYYY-MM-DDTHH:MM:SS.mmmZ" (fraction optional,
// up to 9 digits); nullopt for anything else.
std::optional<double> parse_utc_iso(std::string_view text);

}  // namespace velarin
