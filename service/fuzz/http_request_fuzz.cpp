// Any bytes a client may send on one connection: read as pipelined requests, each routed and answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_service.hpp"
#include "http_message.hpp"

using namespace velarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzService& service = fuzzing::fuzz_service();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty()) {
        Parsed parsed = parse_request(bytes);
        if (parsed.kind == Parsed::Kind::incomplete) break;
        HttpRequest& request = parsed.request;
        request.remote_address = "127.0.0.1";
        if (parsed.kind == Parsed::Kind::refused) {
            if (parsed.status < 400) std::abort();
            serialize_response(service.router.refusal(request, parsed.status, parsed.code, parsed.detail), false);
            break;
        }
        if (parsed.used == 0 || parsed.used > bytes.size()) std::abort();  // no progress, or past the input
        const HttpResponse response = fuzzing::serve(service, request);
        if (response.status < 100 || response.status > 599) std::abort();
        serialize_response(response, request.method == "HEAD");
        bytes.remove_prefix(parsed.used);
    }
    return 0;
}
