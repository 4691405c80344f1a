// Any body sent to any route that reads one, with the headers a page sends: the first byte chooses the route.
// A write that is acknowledged must be what the matching read gives back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "fuzz_service.hpp"
#include "http_message.hpp"

using namespace velarin;

namespace {

struct Route {
    const char* method;
    const char* target;
    const char* read_back;  // the route that reads the written record, or nullptr
    const char* record;     // where the record is in the read's answer (JSON pointer)
};

constexpr Route kRoutes[] = {
    {"PUT", "/sources/winamax", "/sources", "/rooms/winamax"},
    {"PUT", "/hands/wm%3AT1%3A100/favorite", "/hands/wm%3AT1%3A100/favorite", ""},
    {"PUT", "/players/p1/note", "/players/p1/note", ""},
    {"PUT", "/players/77/note", "/players/77/note", ""},
    {"PUT", "/render-observations", nullptr, nullptr},
    {"PUT", "/control/scenario", nullptr, nullptr},
    {"POST", "/control/faults", "/control/faults", ""},
    {"POST", "/control/hands", nullptr, nullptr},
    {"PUT", "/control/favorites/c-100", "/hands/wm%3AT1%3A100/favorite", ""},
};

// Every member of the acknowledgement that the read also has holds the same value.
void check_read_back(fuzzing::FuzzService& service, const Route& route, const std::string& acknowledgement) {
    const fuzzing::Served read = fuzzing::serve(service, fuzzing::page_request("GET", route.read_back));
    if (read.response.status != 200) std::abort();
    const Json written = Json::parse(acknowledgement);
    const Json answer = Json::parse(read.response.body);
    const Json& record = answer.at(Json::json_pointer(route.record));
    for (const auto& [key, value] : written.items()) {
        if (record.contains(key) && record.at(key) != value) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Route& route = kRoutes[data[0] % std::size(kRoutes)];
    const HttpRequest request = fuzzing::page_request(route.method, route.target,
                                                      std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    fuzzing::FuzzService& service = fuzzing::fuzz_service();
    const fuzzing::Served served = fuzzing::serve(service, request);
    fuzzing::check_answer(served);
    // A body is never a reason for a server error.
    if (served.response.status >= 500) std::abort();
    if (served.response.status == 200 && route.read_back) check_read_back(service, route, served.response.body);
    // A scenario that a body loaded must not take the next inputs' players and hands away.
    if (request.target == "/control/scenario" && served.response.status == 200) fuzzing::restore(service);
    return 0;
}
