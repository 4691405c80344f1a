/*
 * Answers HTTP requests in two steps: screen checks host, origin, path and control access and
 * returns either a finished answer or a RoutePlan, and run then carries the plan out. The route
 * table is filled once in the constructor; dispatch walks it to find the handler, which works on
 * the shared ServiceState or FaultTable. An injected fault is picked in screen, travels in the
 * plan and is applied in run, before or after the handler. Every answer leaves through finish,
 * which adds the CORS grant and writes the log line, so a new exit path has to go through it too.
 */
#include "routes.hpp"

#include <algorithm>
#include <chrono>

#include "log.hpp"
#include "text.hpp"

namespace velarin {

namespace {

HttpResponse to_response(const Answer& answer) {
    return HttpResponse{answer.status, {}, answer.body.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

HttpResponse error_response(int status, const std::string& code, const std::string& detail) {
    return to_response(error_answer(status, code, detail));
}

// Begins at index 1 to skip the leading slash. "/sources/{}" has 11 characters: the first slash
// found is at 8, giving "sources", then start is 9 and the end is clamped to 11, giving "{}". A
// trailing slash yields an empty last part, and "/" yields one empty part.
std::vector<std::string> split_pattern(const std::string& pattern) {
    std::vector<std::string> parts;
    for (std::size_t start = 1; start <= pattern.size();) {
        // The clamp also ends the loop: an unclamped npos plus one would wrap to 0 and start again
        // from the front.
        const std::size_t end = std::min(pattern.find('/', start), pattern.size());
        parts.push_back(pattern.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The number of segments must be equal, so a "{}" never spans a slash, and it does not accept an
// empty segment either. Values are collected from left to right: "/players/{}/profiles/{}" against
// players, p1, profiles, x gives params {p1, x}, which handlers read by index. The caller's params
// change only on a full match.
bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
             std::vector<std::string>& params) {
    if (pattern.size() != segments.size()) return false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (pattern[i] == "{}") {
            if (segments[i].empty()) return false;
            found.push_back(segments[i]);
        } else if (pattern[i] != segments[i]) {
            return false;
        }
    }
    params = std::move(found);
    return true;
}

// A parsed JSON request body, or the answer that refuses it.
struct JsonBody {
    Json value;
    std::optional<HttpResponse> refusal;
    bool text_invalid = false;  // the body is not valid UTF-8 or escapes a lone surrogate
};

// Checks the media type before it parses, so a wrong type gives 415 whatever the body holds. When
// refusal is set, value is still null and must not be used.
JsonBody read_json(const HttpRequest& request) {
    JsonBody body;
    std::string type = request.header("content-type");
    // Parameters after the semicolon are dropped, then spaces and case: "Application/JSON ;
    // charset=utf-8" becomes "application/json". Without a semicolon find returns npos and substr
    // keeps the whole value.
    type = type.substr(0, type.find(';'));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type != "application/json") {
        body.refusal = error_response(415, "unsupported_media_type", "Content-Type application/json attendu.");
        return body;
    }
    try {
        body.value = Json::parse(request.body);
    } catch (const Json::exception&) {
        // Not only syntax errors: a number too large for a double ("1e400") is refused the same way.
        body.text_invalid = !is_valid_utf8(request.body) || escapes_lone_surrogate(request.body);
        body.refusal = error_response(400, "malformed_json", "Le corps n'est pas un JSON valide.");
    }
    return body;
}

// The callback runs only with a body that parsed; a refused body is answered here and the state is
// not touched.
HttpResponse with_json(const HttpRequest& request, const std::function<Answer(const Json&)>& use) {
    JsonBody body = read_json(request);
    if (body.refusal) return *body.refusal;
    return to_response(use(body.value));
}

// "127.0.0.1", "localhost" or "[::1]", with an optional port; nothing else, so that a page of another site reached
// through a name that resolves to this machine is turned away.
bool is_allowed_host(const HttpRequest& request) {
    if (request.header_count("host") != 1) return false;
    std::string host = request.header("host");
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    // The bracketed form is measured first because an IPv6 address contains colons itself. For
    // "localhost:8080" name_end is 9 and the port part is ":8080". A "[" with no "]" makes npos +
    // 1 wrap to 0, so the name is empty and refused below.
    const std::size_t name_end = host.starts_with('[') ? host.find(']') + 1 : host.find(':');
    const std::string name = host.substr(0, name_end);
    if (name != "127.0.0.1" && name != "localhost" && name != "[::1]") return false;
    // Covers both a name that fills the whole header and the npos of a host without a colon.
    if (name_end >= host.size()) return true;
    const std::string port = host.substr(name_end);
    // A colon and one to five digits: "localhost:" is refused because its port part has only one
    // character.
    return port.size() >= 2 && port.size() <= 6 && port[0] == ':' &&
           std::all_of(port.begin() + 1, port.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool is_loopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address == "::ffff:127.0.0.1";
}

// Rebuilds the path from decoded segments, so the fault lookup and the log see one spelling
// however the client encoded it. No segments at all gives "/".
std::string joined_path(const std::vector<std::string>& segments) {
    std::string path;
    for (const std::string& segment : segments) path += "/" + segment;
    return path.empty() ? "/" : path;
}

// The order sets the precedence: drop wins over everything, a malformed body replaces one given by
// the fault, and truncation only marks the ending, so it combines with the others. Fields the
// fault leaves unset keep what the response already had, which is the real answer when the fault
// applies after the route.
HttpResponse apply_fault(const Fault& fault, HttpResponse response) {
    if (fault.drop) {
        response.ending = Ending::drop;
        return response;
    }
    if (fault.status) response.status = *fault.status;
    if (fault.body) response.body = *fault.body;
    // The text stops right after a key and its colon, so no JSON parser can accept it.
    if (fault.malformed) response.body = R"({"revision": 1, "matches": [{"window": )";
    // Reached when neither the fault nor the route supplied a body. It comes after the status
    // override so that the error is built from the final status.
    if (response.body.empty()) {
        response.body = error_answer(response.status, "injected", "Panne simulée.").body.dump();
    }
    if (fault.truncate) response.ending = Ending::truncate;
    return response;
}

}  // namespace

// Handlers capture this, so the router must stay at its address once built, and the state and
// fault table must outlive it. With control off, those routes are never registered and dispatch
// answers 404 for them.
Router::Router(ServiceState& state, FaultTable& faults, HttpOptions options)
    : state_(state), faults_(faults), options_(std::move(options)) {
    add_service_routes();
    if (options_.control) add_control_routes();
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back(Route{method, split_pattern(pattern), std::move(handler)});
}

bool Router::origin_allowed(const std::string& origin) const {
    return std::find(options_.origins.begin(), options_.origins.end(), origin) != options_.origins.end();
}

void Router::add_service_routes() {
    add("GET", "/health", [this](auto&, auto&) { return to_response(state_.health()); });
    add("GET", "/sources", [this](auto&, auto&) { return to_response(state_.sources()); });
    add("PUT", "/sources/{}", [this](const HttpRequest& request, const Params& params) {
        return with_json(request, [&](const Json& body) { return state_.save_source(params[0], body); });
    });
    add("GET", "/window-matches", [this](auto&, auto&) { return HttpResponse{200, {}, state_.window_matches()}; });
    add("GET", "/table-management", [this](auto&, auto&) { return to_response(state_.table_management()); });
    add("GET", "/hands/{}/favorite",
        [this](auto&, const Params& params) { return to_response(state_.favorite(params[0])); });
    // The handler passes on both the parsed value and the raw body text.
    add("PUT", "/hands/{}/favorite", [this](const HttpRequest& request, const Params& params) {
        return with_json(request,
                         [&](const Json& body) { return state_.write_favorite(params[0], body, request.body); });
    });
    add("GET", "/players/{}/note", [this](auto&, const Params& params) { return to_response(state_.note(params[0])); });
    add("PUT", "/players/{}/note", [this](const HttpRequest& request, const Params& params) {
        JsonBody body = read_json(request);
        // An undecodable text has its own path: note_refused gets the player and the raw body,
        // with status 422 in place of the general 400. A wrong Content-Type leaves text_invalid
        // false, so it still gets its 415 below.
        if (body.refusal && body.text_invalid) {
            return to_response(
                state_.note_refused(params[0], request.body, 422, "La note n'est pas un texte UTF-8 valide."));
        }
        if (body.refusal) return *body.refusal;
        return to_response(state_.write_note(params[0], body.value, request.body));
    });
    add("GET", "/players/{}/profiles/{}",
        [this](auto&, const Params& params) { return to_response(state_.player_profile(params[0], params[1])); });
    add("GET", "/players/{}/hands",
        [this](auto&, const Params& params) { return to_response(state_.player_hands(params[0])); });
    add("PUT", "/render-observations", [this](const HttpRequest& request, auto&) {
        return with_json(request, [&](const Json& body) { return state_.add_observation(body); });
    });
    add("GET", "/render-observations/latency", [this](auto&, auto&) { return to_response(state_.latency()); });
}

void Router::add_control_routes() {
    // Parsing comes first and a bad scenario returns 422 before load_scenario is called, so the
    // current one stays in place.
    add("PUT", "/control/scenario", [this](const HttpRequest& request, auto&) {
        return with_json(request, [&](const Json& body) {
            auto scenario = parse_scenario(body);
            if (!scenario) return error_answer(422, "invalid_scenario", scenario.error());
            return state_.load_scenario(scenario.value());
        });
    });
    // Faults are cleared before the user data, so they are gone even if clearing the data throws.
    add("POST", "/control/reset", [this](auto&, auto&) {
        faults_.clear();
        return to_response(state_.clear_user_data());
    });
    add("GET", "/control/faults", [this](auto&, auto&) {
        return HttpResponse{200, {}, Json{{"faults", faults_.list()}}.dump()};
    });
    add("POST", "/control/faults", [this](const HttpRequest& request, auto&) {
        return with_json(request, [&](const Json& body) {
            auto fault = parse_fault(body);
            if (!fault) return error_answer(422, "invalid_fault", fault.error());
            faults_.add(fault.value());
            return Answer{200, {{"faults", faults_.list()}}};
        });
    });
    add("DELETE", "/control/faults", [this](auto&, auto&) {
        faults_.clear();
        return HttpResponse{200, {}, R"({"faults":[]})"};
    });
    add("POST", "/control/hands", [this](const HttpRequest& request, auto&) {
        // An empty body counts as an empty object and skips the Content-Type check, so a bare POST
        // is enough.
        if (request.body.empty()) return to_response(state_.end_hand(Json::object()));
        return with_json(request, [&](const Json& body) { return state_.end_hand(body); });
    });
    add("PUT", "/control/favorites/{}", [this](const HttpRequest& request, const Params& params) {
        return with_json(request, [&](const Json& body) { return state_.change_favorite(params[0], body); });
    });
    add("GET", "/control/observations", [this](auto&, auto&) { return to_response(state_.observations()); });
    add("GET", "/control/history/favorites", [this](auto&, auto&) { return to_response(state_.favorite_history()); });
    add("GET", "/control/history/notes", [this](auto&, auto&) { return to_response(state_.note_history()); });
}

// The checks run from the most general to the most specific, and the first failure ends the
// request. Until the origin has been accepted, answers are finished with an empty grant, so a
// foreign page's browser will not let it read them.
std::variant<HttpResponse, RoutePlan> Router::screen(const HttpRequest& request) {
    if (!is_allowed_host(request)) return finish(request, "", error_response(403, "forbidden_host", "Hôte refusé."));
    RoutePlan plan;
    const std::string origin = request.header("origin");
    // An absent Origin passes, as for clients that are not browsers. More than one is refused even
    // if each is allowed, since the grant can name just one.
    if (request.header_count("origin") > 1 || (!origin.empty() && !origin_allowed(origin))) {
        // Another origin gets no grant, and its requests are not carried out.
        return finish(request, "", error_response(403, "forbidden_origin", "Origine refusée."));
    }
    plan.granted_origin = origin;
    // A preflight is answered before the path is decoded or a fault is taken, so it never reaches
    // a route or an injected fault.
    if (request.method == "OPTIONS") {
        HttpResponse response{204, {}, ""};
        response.headers = {{"Access-Control-Allow-Methods", "GET, PUT, POST, DELETE, OPTIONS"},
                            {"Access-Control-Allow-Headers", "Content-Type"},
                            {"Access-Control-Max-Age", "600"}};
        if (request.header("access-control-request-private-network") == "true") {
            response.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
        }
        return finish(request, plan.granted_origin, std::move(response));
    }
    auto segments = path_segments(request.target);
    if (!segments) {
        return finish(request, plan.granted_origin, error_response(400, "invalid_path", "Chemin mal encodé."));
    }
    plan.segments = std::move(*segments);
    const bool control = !plan.segments.empty() && plan.segments.front() == "control";
    // Applies only when control routes exist; when they are off, the path goes on to dispatch and
    // gets the same 404 as an unknown one.
    if (control && options_.control && !is_loopback(request.remote_address)) {
        return finish(request, plan.granted_origin,
                      error_response(403, "forbidden", "Routes de contrôle réservées à la boucle locale."));
    }
    // Control paths take no fault, so the routes that list and clear faults keep working while
    // faults are set. HEAD is looked up as GET, as in dispatch.
    if (!control) {
        const std::string method = request.method == "HEAD" ? "GET" : request.method;
        plan.fault = faults_.take(method, joined_path(plan.segments));
    }
    return plan;
}

// A fault that is not marked after replaces the route entirely: the handler does not run and
// nothing is stored. One marked after lets the handler finish, writes included, and then changes
// only the answer. A fault holding just a delay has no effect here and gets the real answer.
HttpResponse Router::run(const HttpRequest& request, const RoutePlan& plan) {
    const std::optional<Fault>& fault = plan.fault;
    if (fault && !fault->after &&
        (fault->drop || fault->status || fault->body || fault->malformed || fault->truncate)) {
        return finish(request, plan.granted_origin, apply_fault(*fault, HttpResponse{}));
    }
    HttpResponse response = dispatch(request, plan);
    if (fault && fault->after) response = apply_fault(*fault, std::move(response));
    return finish(request, plan.granted_origin, std::move(response));
}

// Goes through the table until path and method both match. Routes matching the path alone add
// their method to allowed: DELETE on "/hands/h1/favorite" collects "GET, PUT" and ends in a 405
// with that Allow header. If no path matched, the answer is 404.
HttpResponse Router::dispatch(const HttpRequest& request, const RoutePlan& plan) {
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    std::string allowed;
    for (const Route& route : routes_) {
        Params params;
        if (!matches(route.pattern, plan.segments, params)) continue;
        if (route.method == method) {
            // A throwing handler becomes a 500 here; the cause goes to the log and the client gets
            // a general message.
            try {
                return route.handler(request, params);
            } catch (const DatabaseError& error) {
                log_line("database error: " + error.text);
                return error_response(500, "storage_error", "Erreur d'enregistrement.");
            } catch (const std::exception& error) {
                log_line(std::string("error: ") + error.what());
                return error_response(500, "internal_error", "Erreur interne.");
            }
        }
        allowed += (allowed.empty() ? "" : ", ") + route.method;
    }
    if (!allowed.empty()) {
        HttpResponse refused = error_response(405, "method_not_allowed", "Méthode non permise sur cette route.");
        refused.headers.emplace_back("Allow", allowed);
        return refused;
    }
    return error_response(404, "not_found", "Route inconnue.");
}

HttpResponse Router::refusal(const HttpRequest& request, int status, const std::string& code,
                             const std::string& detail) {
    const std::string origin = request.header("origin");
    // These requests did not go through screen, so the origin is judged again here. The grant lets
    // the app's own page read the error.
    const bool grant = request.header_count("origin") == 1 && origin_allowed(origin);
    HttpResponse response = error_response(status, code, detail);
    // The rest of an unread request could still arrive on this connection, so it is not kept for
    // another one.
    response.ending = Ending::close;
    return finish(request, grant ? origin : "", std::move(response));
}

// The Vary header tells caches that the answer depends on the Origin. Reads are logged only when
// they fail, while other methods are logged each time; an empty method is not a read, so an
// unreadable request is logged with "-".
HttpResponse Router::finish(const HttpRequest& request, const std::string& granted_origin, HttpResponse response) {
    if (!granted_origin.empty()) {
        response.headers.emplace_back("Access-Control-Allow-Origin", granted_origin);
        response.headers.emplace_back("Vary", "Origin");
    }
    const bool read_only = request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
    if (!read_only || response.status >= 400) {
        // Counted from when the request was received, so an injected delay is included.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - request.received);
        const auto segments = path_segments(request.target);
        // Falls back to the raw target when the path cannot be decoded. Decoding can produce
        // control characters, such as a newline from %0A, so the path is escaped before it enters
        // the one-line log entry.
        const std::string path = segments ? joined_path(*segments) : request.target;
        log_line((request.method.empty() ? "-" : request.method) + " " + escape_control(path) + " " +
                 std::to_string(response.status) + " " + std::to_string(elapsed.count()) + " ms");
    }
    return response;
}

}  // namespace velarin
