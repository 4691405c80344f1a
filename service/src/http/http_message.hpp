#pragma once
// HTTP/1.x requests read from the bytes a client sent, and answers written back as bytes.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velarin {

inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{16} * 1024;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: "/players/a%2Fb/note?x=1"
    bool http10 = false;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in the order sent
    std::string body;
    std::string remote_address;
    std::chrono::steady_clock::time_point received{};

    // The first value of a header (name in lower case), or "".
    std::string header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
    // Whether the client wants the connection kept after the answer.
    bool keeps_alive() const;
};

// How the connection ends after an answer: kept for the next request, closed after it, or fault injection's
// answers that are cut short or never sent.
enum class Ending { keep, close, truncate, drop };

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // always sent as application/json
    Ending ending = Ending::keep;
};

// What the bytes received so far hold: not yet a whole request, one request (and how many bytes it took), or a
// request that is refused without being read further (the connection then closes).
struct Parsed {
    enum class Kind { incomplete, complete, refused } kind = Kind::incomplete;
    HttpRequest request;            // complete; for refused, what could be read of it (headers may be empty)
    std::size_t used = 0;           // complete: bytes taken by the request
    bool expects_continue = false;  // incomplete: the headers are in and ask for "100 Continue" before the body
    int status = 0;                 // refused
    std::string code, detail;       // refused
};

Parsed parse_request(std::string_view bytes);

// The bytes of an answer; a HEAD answer carries the length of the body it leaves out.
std::string serialize_response(const HttpResponse& response, bool head);

const char* reason_phrase(int status);

}  // namespace velarin
