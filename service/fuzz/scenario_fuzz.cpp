// Scenario files: parsed, and when valid loaded into the running service and served.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_service.hpp"

using namespace velarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json document = Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    const auto scenario = parse_scenario(document);
    if (!scenario) {
        if (scenario.error().empty()) std::abort();
        return 0;
    }
    fuzzing::FuzzService& service = fuzzing::fuzz_service();
    if (service.state.load_scenario(scenario.value()).status >= 500) std::abort();
    Json::parse(service.state.window_matches());  // the answer is always JSON
    if (service.state.table_management().status >= 500) std::abort();
    service.state.end_hand(Json::object());
    return 0;
}
