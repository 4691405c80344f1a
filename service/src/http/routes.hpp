#pragma once
// The service's routes: host and origin checks, CORS for the app's origins, body checks, injected faults.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "faults.hpp"
#include "http_message.hpp"
#include "service_state.hpp"

namespace velarin {

struct HttpOptions {
    std::vector<std::string> origins;
    bool control = false;
};

// A request that passed the checks, on its way to its route.
struct RoutePlan {
    std::vector<std::string> segments;  // the decoded path
    std::optional<Fault> fault;
    std::string granted_origin;  // sent back in Access-Control-Allow-Origin

    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(fault ? fault->delay_ms : 0); }
};

class Router {
public:
    Router(ServiceState& state, FaultTable& faults, HttpOptions options);

    // The first look, quick and never waiting: an answer given at once, or the plan to run after its delay.
    std::variant<HttpResponse, RoutePlan> screen(const HttpRequest& request);
    // Runs the route (on a worker: it may write to the database).
    HttpResponse run(const HttpRequest& request, const RoutePlan& plan);
    // The answer to a request that could not be read in full or in time.
    HttpResponse refusal(const HttpRequest& request, int status, const std::string& code, const std::string& detail);

private:
    using Params = std::vector<std::string>;
    using Handler = std::function<HttpResponse(const HttpRequest&, const Params&)>;
    struct Route {
        std::string method;
        std::vector<std::string> pattern;  // "{}" takes one path segment as a parameter
        Handler handler;
    };

    void add(const std::string& method, const std::string& pattern, Handler handler);
    void add_service_routes();
    void add_control_routes();
    bool origin_allowed(const std::string& origin) const;
    HttpResponse dispatch(const HttpRequest& request, const RoutePlan& plan);
    HttpResponse finish(const HttpRequest& request, const std::string& granted_origin, HttpResponse response);

    ServiceState& state_;
    FaultTable& faults_;
    HttpOptions options_;
    std::vector<Route> routes_;
};

}  // namespace velarin
