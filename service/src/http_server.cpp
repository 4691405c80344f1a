/*
 * Connects the service's routes to a cpp-httplib server. install_routes hands every registered
 * method to one shared Router, whose serve checks host, origin and path, applies an injected fault
 * if there is one and otherwise lets dispatch run the matching handler on the shared ServiceState
 * or FaultTable. Handlers return a Reply, while CORS and Allow headers are set straight on the
 * library's response. Injected delays wait on the request's own thread through StopSignal, so
 * stopping the service wakes them early. Errors raised by the library itself get their JSON body
 * from the error handler.
 */
#include "http_server.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "log.hpp"
#include "text.hpp"

namespace velarin {

// The flag is set under the mutex so that a sleeper cannot test it, miss the change and then wait
// through the notification. Notifying after the lock is released lets woken threads take the mutex
// at once. Nothing resets the flag here, so later sleeps end immediately.
void StopSignal::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool StopSignal::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

// Returns true when the full delay passed and false when stop was called, before or during the
// wait. The predicate guards against spurious wakeups: waking without a stop goes back to waiting
// for the time that is left.
bool StopSignal::sleep_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [&] { return stopped_; });
}

namespace {

// Holds only status and body, since a handler has no access to the response headers.
struct Reply {
    int status = 200;
    std::string body;
};

// Invalid UTF-8 inside a string is replaced by U+FFFD; the default handling would throw while the
// answer is being written.
Reply to_reply(const Answer& answer) {
    return Reply{answer.status, answer.body.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

Reply error_reply(int status, const std::string& code, const std::string& detail) {
    return to_reply(error_answer(status, code, detail));
}

using Params = std::vector<std::string>;
using Handler = std::function<Reply(const httplib::Request&, const Params&)>;

struct Route {
    std::string method;
    std::vector<std::string> pattern;  // "{}" takes one path segment as a parameter
    Handler handler;
};

// Compares segment by segment, with "{}" taking any segment that is not empty. "/sources/{}"
// accepts sources, abc and gives params {abc}, but rejects sources followed by an empty segment.
// Results are gathered in found and moved out only at the end, so a partial match leaves params as
// it was.
bool matches(const Route& route, const std::vector<std::string>& segments, Params& params) {
    if (route.pattern.size() != segments.size()) return false;
    Params found;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (route.pattern[i] == "{}") {
            if (segments[i].empty()) return false;
            found.push_back(segments[i]);
        } else if (route.pattern[i] != segments[i]) {
            return false;
        }
    }
    params = std::move(found);
    return true;
}

// For "/health" start is 1, find gives npos, the end is clamped to 7 and the single part is
// "health"; start then becomes 8 and the loop stops. Without the clamp, npos + 1 would wrap to 0
// and the loop would not end.
std::vector<std::string> split_pattern(const std::string& pattern) {
    std::vector<std::string> parts;
    for (std::size_t start = 1; start <= pattern.size();) {
        const std::size_t end = std::min(pattern.find('/', start), pattern.size());
        parts.push_back(pattern.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A parsed JSON request body, or the answer that refuses it.
struct JsonBody {
    Json value;
    std::optional<Reply> refusal;
    bool text_invalid = false;  // the body is not valid UTF-8 or escapes a lone surrogate
};

// The result must be tested for refusal before value is read. A wrong media type returns at once
// with text_invalid still false, so callers can tell it from a body whose text is broken.
JsonBody read_json(const httplib::Request& request) {
    JsonBody body;
    std::string type = request.get_header_value("Content-Type");
    // Keeps what precedes the first semicolon, then removes spaces and lowers the case, so
    // "application/json; charset=utf-8" is accepted. The unsigned char in the lambda matters
    // because tolower is undefined for negative char values.
    type = type.substr(0, type.find(';'));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type != "application/json") {
        body.refusal = error_reply(415, "unsupported_media_type", "Content-Type application/json attendu.");
        return body;
    }
    try {
        body.value = Json::parse(request.body);
    } catch (const Json::parse_error&) {
        // The parser itself rejects bad UTF-8 and lone surrogates, so it is enough to look for
        // them once parsing has failed.
        body.text_invalid = !is_valid_utf8(request.body) || escapes_lone_surrogate(request.body);
        body.refusal = error_reply(400, "malformed_json", "Le corps n'est pas un JSON valide.");
    }
    return body;
}

bool is_allowed_host(const std::string& host) {
    if (host.empty()) return true;
    std::string name = host;
    // Brackets are handled apart because the colons inside an IPv6 address would cut the name
    // short: "[::1]:8080" gives "[::1]", and "localhost:8080" gives "localhost". An opening
    // bracket without a closing one gives an empty name, which matches nothing below.
    if (name.starts_with('[')) {
        name = name.substr(0, name.find(']') + 1);
    } else {
        name = name.substr(0, name.find(':'));
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool is_loopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address == "::ffff:127.0.0.1";
}

// Closes the request's connection under the server's feet, so the client gets no answer at all.
void drop_connection(const httplib::Request& request) {
    // The request object does not expose its socket, so the process's open descriptors are
    // searched for it through /proc, which makes this Linux-specific. The unique_ptr closes the
    // directory on each way out.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), ::closedir);
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder.get())) {
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        // The entries "." and ".." become 0 through atoi and are skipped along with the standard
        // streams. The S_ISSOCK test leaves out files and the directory handle being read.
        if (fd <= 2 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_in peer{}, local{};
        socklen_t peer_size = sizeof peer, local_size = sizeof local;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || peer.sin_family != AF_INET)
            continue;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        // Peer address, peer port and local port together pick out this one connection among the
        // others open at the time. The socket is shut down but not closed: the descriptor still
        // belongs to the server, and closing it here could let its number be reused before the
        // server closes it.
        if (ntohs(peer.sin_port) == request.remote_port && request.remote_addr == address &&
            ntohs(local.sin_port) == request.local_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

// Gives the path that the fault table is asked about, built from decoded segments; an empty list
// becomes "/".
std::string joined_path(const std::vector<std::string>& segments) {
    std::string path;
    for (const std::string& segment : segments) path += "/" + segment;
    return path.empty() ? "/" : path;
}

class Router {
public:
    // The lambdas added here capture this, so the router must not be copied or moved afterwards;
    // install_routes keeps it behind a shared_ptr. State, faults and stop are held by reference
    // and must outlive it.
    Router(ServiceState& state, FaultTable& faults, StopSignal& stop, HttpOptions options)
        : state_(state), faults_(faults), stop_(stop), options_(std::move(options)) {
        add_service_routes();
        if (options_.control) add_control_routes();
    }

    // Wraps serve to time it, with any injected delay included. Successful GET and OPTIONS
    // requests stay out of the log, while writes and failures are recorded.
    void handle(const httplib::Request& request, httplib::Response& response) {
        const auto started = std::chrono::steady_clock::now();
        serve(request, response);
        if ((request.method != "GET" && request.method != "OPTIONS") || response.status >= 400) {
            const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
            log_line(request.method + " " + request.path + " " + std::to_string(response.status) + " " +
                     std::to_string(static_cast<long long>(elapsed.count())) + " ms");
        }
    }

    bool origin_allowed(const std::string& origin) const {
        return std::find(options_.origins.begin(), options_.origins.end(), origin) != options_.origins.end();
    }

private:
    void add(const std::string& method, const std::string& pattern, Handler handler) {
        routes_.push_back(Route{method, split_pattern(pattern), std::move(handler)});
    }

    // The shared path for handlers with a JSON body: a refusal is returned as it is, and use sees
    // only a parsed value.
    static Reply with_json(const httplib::Request& request, const std::function<Answer(const Json&)>& use) {
        JsonBody body = read_json(request);
        if (body.refusal) return *body.refusal;
        return to_reply(use(body.value));
    }

    void add_service_routes() {
        add("GET", "/health", [this](auto&, auto&) { return to_reply(state_.health()); });
        add("GET", "/sources", [this](auto&, auto&) { return to_reply(state_.sources()); });
        add("PUT", "/sources/{}", [this](const httplib::Request& request, const Params& params) {
            return with_json(request, [&](const Json& body) { return state_.save_source(params[0], body); });
        });
        // Unlike its neighbours, window_matches returns text that is already the body, so it goes
        // out without a dump.
        add("GET", "/window-matches", [this](auto&, auto&) { return Reply{200, state_.window_matches()}; });
        add("GET", "/table-management", [this](auto&, auto&) { return to_reply(state_.table_management()); });
        add("GET", "/hands/{}/favorite",
            [this](auto&, const Params& params) { return to_reply(state_.favorite(params[0])); });
        add("PUT", "/hands/{}/favorite", [this](const httplib::Request& request, const Params& params) {
            return with_json(request,
                             [&](const Json& body) { return state_.write_favorite(params[0], body, request.body); });
        });
        add("GET", "/players/{}/note",
            [this](auto&, const Params& params) { return to_reply(state_.note(params[0])); });
        add("PUT", "/players/{}/note", [this](const httplib::Request& request, const Params& params) {
            JsonBody body = read_json(request);
            // This handler does not use with_json because it has to separate two kinds of bad
            // body. Text that cannot be decoded goes to note_refused with the raw bytes and 422;
            // any other refusal, such as 415 or a plain syntax error, is returned unchanged.
            if (body.refusal && body.text_invalid) {
                return to_reply(
                    state_.note_refused(params[0], request.body, 422, "La note n'est pas un texte UTF-8 valide."));
            }
            if (body.refusal) return *body.refusal;
            return to_reply(state_.write_note(params[0], body.value, request.body));
        });
        add("PUT", "/render-observations", [this](const httplib::Request& request, auto&) {
            return with_json(request, [&](const Json& body) { return state_.add_observation(body); });
        });
        add("GET", "/render-observations/latency", [this](auto&, auto&) { return to_reply(state_.latency()); });
    }

    void add_control_routes() {
        add("PUT", "/control/scenario", [this](const httplib::Request& request, auto&) {
            return with_json(request, [&](const Json& body) {
                auto scenario = parse_scenario(body);
                // An invalid scenario leaves before load_scenario, so the state is unchanged by
                // it.
                if (!scenario) return error_answer(422, "invalid_scenario", scenario.error());
                return state_.load_scenario(scenario.value());
            });
        });
        add("POST", "/control/reset", [this](auto&, auto&) {
            faults_.clear();
            return to_reply(state_.clear_user_data());
        });
        add("GET", "/control/faults", [this](auto&, auto&) {
            return Reply{200, Json{{"faults", faults_.list()}}.dump()};
        });
        // A fault is added only if it parses, and the answer then lists the table with the new
        // fault in it.
        add("POST", "/control/faults", [this](const httplib::Request& request, auto&) {
            return with_json(request, [&](const Json& body) {
                auto fault = parse_fault(body);
                if (!fault) return error_answer(422, "invalid_fault", fault.error());
                faults_.add(fault.value());
                return Answer{200, {{"faults", faults_.list()}}};
            });
        });
        add("DELETE", "/control/faults", [this](auto&, auto&) {
            faults_.clear();
            return Reply{200, R"({"faults":[]})"};
        });
        add("POST", "/control/hands", [this](const httplib::Request& request, auto&) {
            // Lets a hand be ended by a POST with no body and no Content-Type; a body that is
            // present must be valid JSON.
            if (request.body.empty()) return to_reply(state_.end_hand(Json::object()));
            return with_json(request, [&](const Json& body) { return state_.end_hand(body); });
        });
        add("PUT", "/control/favorites/{}", [this](const httplib::Request& request, const Params& params) {
            return with_json(request, [&](const Json& body) { return state_.change_favorite(params[0], body); });
        });
        add("GET", "/control/observations", [this](auto&, auto&) { return to_reply(state_.observations()); });
        add("GET", "/control/history/favorites", [this](auto&, auto&) { return to_reply(state_.favorite_history()); });
        add("GET", "/control/history/notes", [this](auto&, auto&) { return to_reply(state_.note_history()); });
    }

    // The order of the steps matters: host and origin are settled before anything is looked up,
    // preflights end before a fault can be taken, and the fault is chosen before dispatch because
    // it may replace the route. Each branch either fills the response and returns or drops the
    // connection.
    void serve(const httplib::Request& request, httplib::Response& response) {
        const std::string origin = request.get_header_value("Origin");
        if (!is_allowed_host(request.get_header_value("Host"))) {
            return send(response, error_reply(403, "forbidden_host", "Hôte refusé."));
        }
        if (!origin.empty()) {
            // Another origin gets no grant, and its requests are not carried out.
            if (!origin_allowed(origin))
                return send(response, error_reply(403, "forbidden_origin", "Origine refusée."));
            // Set on the response before the later checks, so errors such as 400, 404 or an
            // injected fault carry the grant too and the app's page can read them.
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Vary", "Origin");
        }
        // The browser sends this before the real request and needs no body back. The private
        // network header is added only when it was asked for, and the browser may keep the answer
        // for 600 seconds.
        if (request.method == "OPTIONS") {
            response.status = 204;
            response.set_header("Access-Control-Allow-Methods", "GET, PUT, POST, DELETE, OPTIONS");
            response.set_header("Access-Control-Allow-Headers", "Content-Type");
            response.set_header("Access-Control-Max-Age", "600");
            if (request.get_header_value("Access-Control-Request-Private-Network") == "true") {
                response.set_header("Access-Control-Allow-Private-Network", "true");
            }
            return;
        }
        const auto segments = path_segments(request.target);
        if (!segments) return send(response, error_reply(400, "invalid_path", "Chemin mal encodé."));
        const bool control = !segments->empty() && segments->front() == "control";
        // With control routes off this test is skipped and dispatch answers 404, as for any
        // unknown path.
        if (control && options_.control && !is_loopback(request.remote_addr)) {
            return send(response, error_reply(403, "forbidden", "Routes de contrôle réservées à la boucle locale."));
        }
        std::optional<Fault> fault;
        // Control requests are left out, so a fault cannot block the route that would clear it.
        if (!control) fault = faults_.take(request.method, joined_path(*segments));
        // Holds this thread for the delay before the route runs. If the service stops meanwhile,
        // the client gets 503 and the handler is not called.
        if (fault && fault->delay_ms > 0 && !stop_.sleep_for(std::chrono::milliseconds(fault->delay_ms))) {
            return send(response, error_reply(503, "stopping", "Le service s'arrête."));
        }
        // Both tests here come before dispatch, so the handler does not run and nothing is
        // written. A fault with only a delay passes both and gets the real reply.
        if (fault && fault->drop && !fault->after) return drop_connection(request);
        if (fault && !fault->after && (fault->status || fault->body || fault->malformed || fault->truncate)) {
            return send_fault(response, *fault, Reply{});
        }
        const Reply reply = dispatch(request, *segments, response);
        // The handler has already run, so its writes stand even though the client gets no answer
        // or an altered one.
        if (fault && fault->after) {
            if (fault->drop) return drop_connection(request);
            return send_fault(response, *fault, reply);
        }
        send(response, reply);
    }

    // The path is tested before the method, which separates 404 from 405. DELETE on
    // "/players/p1/note" matches two routes by path, so allowed becomes "GET, PUT". The response
    // is passed in just to carry that Allow header.
    Reply dispatch(const httplib::Request& request, const std::vector<std::string>& segments,
                   httplib::Response& response) {
        std::string allowed;
        for (const Route& route : routes_) {
            Params params;
            if (!matches(route, segments, params)) continue;
            if (route.method == request.method) {
                // No exception of these two kinds leaves the router: the text goes to the log and
                // the client gets a general 500.
                try {
                    return route.handler(request, params);
                } catch (const DatabaseError& error) {
                    log_line("database error: " + error.text);
                    return error_reply(500, "storage_error", "Erreur d'enregistrement.");
                } catch (const std::exception& error) {
                    log_line(std::string("error: ") + error.what());
                    return error_reply(500, "internal_error", "Erreur interne.");
                }
            }
            allowed += (allowed.empty() ? "" : ", ") + route.method;
        }
        if (!allowed.empty()) {
            response.set_header("Allow", allowed);
            return error_reply(405, "method_not_allowed", "Méthode non permise sur cette route.");
        }
        return error_reply(404, "not_found", "Route inconnue.");
    }

    static void send(httplib::Response& response, const Reply& reply) {
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
    }

    // Works on its own copy of the reply. Before the route it starts from an empty Reply with
    // status 200, after it from the real one, and only the fields set in the fault are replaced. A
    // malformed body wins over a given one, and a body still empty is filled with an error built
    // from the final status.
    static void send_fault(httplib::Response& response, const Fault& fault, Reply reply) {
        if (fault.status) reply.status = *fault.status;
        if (fault.body) reply.body = *fault.body;
        if (fault.malformed) reply.body = R"({"revision": 1, "matches": [{"window": )";
        if (reply.body.empty()) reply.body = error_answer(reply.status, "injected", "Panne simulée.").body.dump();
        response.status = reply.status;
        if (!fault.truncate) return response.set_content(reply.body, "application/json");
        // The library calls the provider after this function has returned, so the lambda shares
        // ownership of the text.
        auto body = std::make_shared<std::string>(reply.body);
        // The full size is announced but only half is written: for 40 bytes the client is told 40
        // and receives 20.
        response.set_content_provider(body->size(), "application/json",
                                      [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          sink.write(body->data(), body->size() / 2);
                                          return false;  // the connection ends before the announced length
                                      });
    }

    ServiceState& state_;
    FaultTable& faults_;
    StopSignal& stop_;
    HttpOptions options_;
    std::vector<Route> routes_;
};

}  // namespace

// Each handler holds a copy of the shared_ptr, so the router lives as long as the server keeps its
// handlers. The state, fault table and stop signal are only referenced and must outlive the
// server's use of them.
void install_routes(httplib::Server& server, ServiceState& state, FaultTable& faults, StopSignal& stop,
                    const HttpOptions& options) {
    auto router = std::make_shared<Router>(state, faults, stop, options);
    const auto handle = [router](const httplib::Request& request, httplib::Response& response) {
        router->handle(request, response);
    };
    // The pattern matches any path, so unknown paths reach dispatch and get its JSON 404. PATCH is
    // registered although no route takes it, so that it gets the same 404 or 405 answers.
    server.Get(".*", handle);
    server.Put(".*", handle);
    server.Post(".*", handle);
    server.Delete(".*", handle);
    server.Options(".*", handle);
    server.Patch(".*", handle);
    // The library refuses a larger body with 413 before any route sees it; the error handler below
    // then supplies the text.
    server.set_payload_max_length(kMaxBodyBytes);
    // Answers that the server produces itself (an oversized body, an unreadable request) get a JSON body too.
    server.set_error_handler([router](const httplib::Request& request, httplib::Response& response) {
        // The library also calls this for error statuses set by the router, whose bodies must be
        // left as they are.
        if (!response.body.empty()) return;
        const std::string origin = request.get_header_value("Origin");
        // A request refused by the library has not passed through serve, so its origin is checked
        // and granted here. Without the grant, the app's page could not read the reason for the
        // refusal.
        if (!origin.empty() && router->origin_allowed(origin)) {
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Vary", "Origin");
        }
        const std::string code = response.status == 413 ? "payload_too_large" : "bad_request";
        const std::string detail = response.status == 413 ? "Le corps dépasse 64 Kio." : "Requête refusée.";
        response.set_content(error_answer(response.status, code, detail).body.dump(), "application/json");
    });
}

}  // namespace velarin
