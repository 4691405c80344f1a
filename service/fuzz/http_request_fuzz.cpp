// Any bytes a client may send on one connection: read as pipelined requests, each routed and answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_service.hpp"
#include "http_message.hpp"

using namespace velarin;

namespace {

// The request as a client would send it again: what was read must be all that matters of it.
std::string request_bytes(const HttpRequest& request, std::size_t& head_size) {
    std::string out = request.method + " " + request.target + (request.http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    for (const auto& [name, value] : request.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    head_size = out.size();
    return out + request.body;
}

void check_read_again(const HttpRequest& request) {
    std::size_t head_size = 0;
    const std::string bytes = request_bytes(request, head_size);
    if (head_size + 2 >= kMaxHeaderBytes) return;  // bare "\n" lines grew to "\r\n" past the limit
    const Parsed again = parse_request(bytes);
    if (again.kind != Parsed::Kind::complete || again.used != bytes.size()) std::abort();
    const HttpRequest& read = again.request;
    if (read.method != request.method || read.target != request.target || read.http10 != request.http10 ||
        read.headers != request.headers || read.body != request.body) {
        std::abort();
    }
}

}  // namespace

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
            const HttpResponse refusal = service.router.refusal(request, parsed.status, parsed.code, parsed.detail);
            fuzzing::check_answer({refusal, false});
            serialize_response(refusal, false);
            break;
        }
        if (parsed.used == 0 || parsed.used > bytes.size()) std::abort();  // no progress, or past the input
        check_read_again(request);
        const fuzzing::Served served = fuzzing::serve(service, request);
        fuzzing::check_answer(served);
        serialize_response(served.response, request.method == "HEAD");
        bytes.remove_prefix(parsed.used);
    }
    return 0;
}
