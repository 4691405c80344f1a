// Scenario files: parsed, and when valid loaded into the running service, served and played.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "fuzz_service.hpp"

using namespace velarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json document = Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    const auto parsed = parse_scenario(document);
    if (!parsed) {
        if (parsed.error().empty()) std::abort();
        return 0;
    }
    const Scenario& scenario = parsed.value();
    fuzzing::FuzzService& service = fuzzing::fuzz_service();
    if (service.state.load_scenario(scenario).status != 200) std::abort();

    // No window is on screen here: the tables with a fixed window are matched, all of them and only them.
    const auto fixed = std::count_if(scenario.tables.begin(), scenario.tables.end(),
                                     [](const TableSeed& table) { return table.window.handle.has_value(); });
    const Json matches = Json::parse(service.state.window_matches());
    if (std::cmp_not_equal(matches.at("matches").size(), fixed)) std::abort();

    const auto managed = std::count_if(scenario.tables.begin(), scenario.tables.end(), [](const TableSeed& table) {
        return table.managed && std::find(std::begin(kRooms), std::end(kRooms), table.room) != std::end(kRooms);
    });
    const Answer management = service.state.table_management();
    if (management.status != 200 || std::cmp_not_equal(management.body.at("tables").size(), managed)) std::abort();

    const Answer hand = service.state.end_hand(Json::object());
    if (hand.status != (scenario.tables.empty() ? 404 : 200)) std::abort();
    if (!Json::parse(service.state.window_matches()).at("matches").is_array()) std::abort();
    return 0;
}
