// Any body sent to any route that reads one, with the headers a page sends: the first byte chooses the route.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "fuzz_service.hpp"
#include "http_message.hpp"

using namespace velarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const routes[][2] = {
        {"PUT", "/sources/winamax"},         {"PUT", "/hands/wm%3AT1%3A100/favorite"},
        {"PUT", "/players/p1/note"},         {"PUT", "/players/77/note"},
        {"PUT", "/render-observations"},     {"PUT", "/control/scenario"},
        {"POST", "/control/faults"},         {"POST", "/control/hands"},
        {"PUT", "/control/favorites/c-100"},
    };
    if (size == 0) return 0;
    const auto& [method, target] = routes[data[0] % std::size(routes)];
    HttpRequest request;
    request.method = method;
    request.target = target;
    request.headers = {
        {"host", "127.0.0.1:8100"}, {"origin", "velarin://localhost"}, {"content-type", "application/json"}};
    request.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    request.remote_address = "127.0.0.1";
    fuzzing::FuzzService& service = fuzzing::fuzz_service();
    const HttpResponse response = fuzzing::serve(service, request);
    // A body is never a reason for a server error.
    if (response.status >= 500) std::abort();
    // A scenario that a body loaded must not take the next inputs' players and hands away.
    if (request.target == std::string("/control/scenario") && response.status == 200) fuzzing::restore(service);
    return 0;
}
