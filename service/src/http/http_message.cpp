/*
 * Turns the bytes received so far into a request, a wait for more, or a refusal, and turns a
 * response back into bytes. parse_request keeps no state: the caller passes its whole buffer again
 * after each read and removes `used` bytes once a request is complete. It finds the end of the
 * headers first, then checks the request line and the header lines, then works out the body
 * length, and copies the body last. A refusal carries a status, a code and a French text for the
 * caller to answer with.
 */
#include "http_message.hpp"

#include <algorithm>
#include <cctype>

namespace velarin {

namespace {

// The unsigned parameter matters: std::isalnum is undefined for negative values, which a plain
// char above 0x7f can be.
bool is_token_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The empty check is needed because all_of holds for an empty range, so a line such as ": value"
// would otherwise pass with an empty name.
bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return is_token_char(c); });
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The result is a view into the argument's characters, so it must not outlive them. A text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// `used` stays 0 in a refusal: the length of the request is not known, so the caller cannot skip
// past it to a next one.
Parsed refuse(HttpRequest request, int status, std::string code, std::string detail) {
    Parsed parsed;
    parsed.kind = Parsed::Kind::refused;
    parsed.request = std::move(request);
    parsed.status = status;
    parsed.code = std::move(code);
    parsed.detail = std::move(detail);
    return parsed;
}

Parsed malformed(HttpRequest request) { return refuse(std::move(request), 400, "bad_request", "Requête mal formée."); }

// The request line "METHOD /target HTTP/1.1"; false when it is not one.
bool read_request_line(std::string_view line, HttpRequest& request, int& status) {
    status = 400;
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are accepted. "GET /a HTTP/1.1" has them at 3 and 6, giving the target
    // "/a"; a doubled space makes a third one and the line is rejected.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!is_token(method) || !target.starts_with('/')) return false;
    // Only visible ASCII, 0x21 to 0x7e, is accepted, so other characters must arrive
    // percent-encoded. The target is stored without decoding.
    if (!std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; })) return false;
    if (version == "HTTP/1.0") {
        request.http10 = true;
    } else if (version != "HTTP/1.1") {
        // A well-formed but unsupported version such as "HTTP/2.0" gets 505. "HTTP/2" is six
        // characters long, not eight, and stays a 400.
        if (version.starts_with("HTTP/") && version.size() == 8 && std::isdigit(version[5]) && version[6] == '.' &&
            std::isdigit(version[7])) {
            status = 505;
        }
        return false;
    }
    request.method = method;
    request.target = target;
    return true;
}

// Adds one header, or returns false and adds nothing. A space before the colon, or a continuation
// line starting with a blank, fails the token check. Repeated names are kept as separate entries,
// which header_count relies on.
bool read_header_line(std::string_view line, HttpRequest& request) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return false;
    const std::string_view value = trim(line.substr(colon + 1));
    // Bytes from 0x80 up are accepted in values; control characters other than tab are not,
    // including a carriage return in mid-line. The lambda's unsigned parameter keeps high bytes
    // from comparing as negative.
    const bool clean = std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= 0x20 || c == '\t'; });
    if (!clean || value.find('\x7f') != std::string_view::npos) return false;
    // Names are lowered here once, so the lookups below can compare exactly; callers must ask for
    // names in lower case.
    request.headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
    return true;
}

}  // namespace

// An absent header and an empty one both give ""; header_count tells them apart.
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return "";
}

std::size_t HttpRequest::header_count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& header) { return header.first == name; }));
}

// "close" wins if both words are present. Without either, HTTP/1.1 keeps the connection and
// HTTP/1.0 does not.
bool HttpRequest::keeps_alive() const {
    const std::string connection = lower(header("connection"));
    if (connection.find("close") != std::string::npos) return false;
    return !http10 || connection.find("keep-alive") != std::string::npos;
}

// The view needs to live for this call alone, since everything returned is copied out of it.
Parsed parse_request(std::string_view bytes) {
    // Empty lines before a request are tolerated.
    std::size_t start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
    const std::string_view rest = bytes.substr(start);
    std::size_t head_end = std::string_view::npos, body_start = 0;
    // Looks for a line feed followed by an empty line, ended by LF or CRLF. For "GET /
    // HTTP/1.1\r\nHost: a\r\n\r\n" the match is at newline 24: head_end is 25, just past the last
    // header line, and body_start is 27.
    for (std::size_t newline = rest.find('\n'); newline != std::string_view::npos;
         newline = rest.find('\n', newline + 1)) {
        if (newline + 1 < rest.size() && rest[newline + 1] == '\n') {
            head_end = newline + 1, body_start = newline + 2;
            break;
        }
        if (newline + 2 < rest.size() && rest[newline + 1] == '\r' && rest[newline + 2] == '\n') {
            head_end = newline + 1, body_start = newline + 3;
            break;
        }
        // A blank line found after this point would put head_end over the limit, so searching
        // further is pointless.
        if (newline >= kMaxHeaderBytes) break;
    }
    // With no end in sight, up to 16384 bytes mean wait for more; beyond that the request is
    // refused, so a client cannot make the buffer grow without end.
    if (head_end == std::string_view::npos || head_end > kMaxHeaderBytes) {
        if (rest.size() <= kMaxHeaderBytes) return Parsed{};
        return refuse(HttpRequest{}, 431, "headers_too_large", "En-têtes trop longs.");
    }

    HttpRequest request;
    bool first_line = true;
    for (std::size_t line_start = 0; line_start < head_end;) {
        // A line feed is always found, because head_end lies just after one.
        std::size_t line_end = rest.find('\n', line_start);
        std::string_view line = rest.substr(line_start, line_end - line_start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line_start = line_end + 1;
        if (first_line) {
            int status = 400;
            if (!read_request_line(line, request, status)) {
                if (status == 505)
                    return refuse(request, 505, "http_version_not_supported", "Version HTTP non prise en charge.");
                return malformed(std::move(request));
            }
            first_line = false;
        } else if (!read_header_line(line, request)) {
            return malformed(std::move(request));
        }
    }

    // Chunked bodies are not read. A request with both headers is malformed, since the two could
    // disagree on where the body ends.
    if (request.header_count("transfer-encoding") > 0) {
        if (request.header_count("content-length") > 0) return malformed(std::move(request));
        return refuse(std::move(request), 411, "length_required", "Le corps doit annoncer sa longueur.");
    }
    std::size_t length = 0;
    // Repeated lengths are refused even when they are equal.
    if (request.header_count("content-length") > 1) return malformed(std::move(request));
    if (request.header_count("content-length") == 1) {
        const std::string text = request.header("content-length");
        // At most 18 digits fit in 64 bits, so std::stoull below cannot overflow and throw. Signs
        // and blanks are refused too; leading zeros pass.
        if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
            return malformed(std::move(request));
        }
        length = std::stoull(text);
        // Checked before the body has arrived, so an oversized one is never waited for. 65536
        // bytes pass, 65537 do not.
        if (length > kMaxBodyBytes) {
            return refuse(std::move(request), 413, "payload_too_large", "Le corps dépasse 64 Kio.");
        }
    }
    // Counts from the start of `bytes`, skipped empty lines included, so that the caller can erase
    // exactly this much and keep a following request.
    const std::size_t used = start + body_start + length;
    if (bytes.size() < used) {
        Parsed waiting;
        waiting.expects_continue = lower(request.header("expect")) == "100-continue";
        return waiting;
    }
    request.body = std::string(bytes.substr(start + body_start, length));
    Parsed parsed;
    parsed.kind = Parsed::Kind::complete;
    parsed.request = std::move(request);
    parsed.used = used;
    return parsed;
}

const char* reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Entity";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // A status without an entry still needs a phrase: 302 gives "OK" and 418 gives
            // "Error".
            return status < 400 ? "OK" : "Error";
    }
}

std::string serialize_response(const HttpResponse& response, bool head) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) out.append(name).append(": ").append(value).append("\r\n");
    // HTTP gives 204 and 304 no body, so the content headers are left out as well; sending one
    // would make the client take it for the start of the next answer.
    const bool has_body = response.status != 204 && response.status != 304;
    if (has_body) {
        out += "Content-Type: application/json\r\n";
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    if (response.ending != Ending::keep) out += "Connection: close\r\n";
    out += "\r\n";
    if (has_body && !head) out += response.body;
    return out;
}

}  // namespace velarin
