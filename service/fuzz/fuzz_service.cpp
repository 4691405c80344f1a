/*
 * Keeps one service alive for a whole fuzz run and drives it without a network. A request, such as
 * one from page_request, goes through serve, which screens and routes it, and the result goes to
 * check_answer. Broken expectations end in std::abort, which a fuzzer records as a crash. State
 * carries over from one input to the next except for the faults, which fuzz_service clears;
 * restore loads the scenario again.
 */
#include "fuzz_service.hpp"

#include <cstdlib>

#include "text.hpp"

namespace velarin::fuzzing {

namespace {

// The two players differ in shape, a text id with a full profile and a numeric id with a null one,
// so both forms must stay acceptable to parse_scenario: a refused document aborts at once.
Scenario small_scenario() {
    const Json document = Json::parse(R"({
      "simulation": {"hand_interval_ms": 0},
      "sources": {"winamax": {"candidates": ["/nowhere/winamax"]}},
      "notes": [{"player_id": "p1", "text": "Relance large"}],
      "tables": [{
        "room": "winamax", "table_identifier": "Table 1", "table_name": "Table 1", "executable": "client.exe",
        "format_scope": "cash_game", "seat_capacity": 6, "hero_seat": 1,
        "window": {"handle": 4242, "title": "Table 1", "left": 10, "top": 20, "width": 800, "height": 600},
        "players": [
          {"player_id": "p1", "name": "Bob", "seat": 1, "hands": 120, "profile": {
            "preflop_category": "reg", "postflop_category": "passif", "profile_confidence": 0.9,
            "key_action_subtags": ["calling_station"],
            "metrics": {"vpip": [37, 120], "af": [7, 0], "bb_100": [-152.5, 1200]},
            "key_actions": [{"action_id": "a1", "label": "Limp puis call", "occurrences": 3}]}},
          {"player_id": 77, "name": "Num", "seat": 2, "hands": 1, "profile": null}],
        "hands": [{"storage_hand_id": "wm:T1:100", "hand_id": "100", "canonical_hand_id": "c-100",
                   "hand_date": "2026-12-01T10:00:00.000Z", "hero_cards": ["Ah", "Kd"]}]
      }]
    })");
    auto scenario = parse_scenario(document);
    if (!scenario) std::abort();
    return scenario.value();
}

}  // namespace

namespace {

// The constructor calls this twice, so the import and the state each own a store object.
std::unique_ptr<HistoryStore> history_in_memory() {
    auto history = HistoryStore::open(":memory:");
    if (!history) std::abort();
    return std::move(history.value());
}

}  // namespace

// Members are built in the order the class declares them, not the order written here: state takes
// import, and router takes state and faults, so those must stay declared first. The import's
// watcher factory refuses whatever folder it is given.
FuzzService::FuzzService(std::unique_ptr<Store> store, const Scenario& scenario)
    : import(history_in_memory(),
             [](const std::string& root, const std::function<void()>&) -> Result<std::unique_ptr<FolderWatcher>> {
                 return fail("no folder is watched while fuzzing: " + root);
             }),
      state(std::move(store), scenario, history_in_memory(), import),
      router(state, faults, HttpOptions{{"velarin://localhost"}, true}) {}

// The service is built once and never deleted, so no destructor runs at exit. A caller that needs
// the first scenario back calls restore as well.
FuzzService& fuzz_service() {
    static FuzzService* service = [] {
        auto store = Store::open(":memory:");
        if (!store) std::abort();
        return new FuzzService(std::move(store.value()), small_scenario());
    }();
    service->faults.clear();
    return *service;
}

void restore(FuzzService& service) { service.state.load_scenario(small_scenario()); }

// Screening yields either a finished response, returned without running a route and never marked
// as injected, or the plan that the route runs with.
Served serve(FuzzService& service, const HttpRequest& request) {
    auto screened = service.router.screen(request);
    if (auto* response = std::get_if<HttpResponse>(&screened)) return {*response, false};
    const RoutePlan& plan = std::get<RoutePlan>(screened);
    return {service.router.run(request, plan), plan.fault.has_value()};
}

// The origin is the one the constructor gives the router's options; change both together.
HttpRequest page_request(const char* method, const char* target, std::string body) {
    HttpRequest request;
    request.method = method;
    request.target = target;
    request.headers = {
        {"host", "127.0.0.1:8100"}, {"origin", "velarin://localhost"}, {"content-type", "application/json"}};
    request.body = std::move(body);
    request.remote_address = "127.0.0.1";
    return request;
}

void check_answer(const Served& served) {
    // The longest fixed detail is about 150 characters; a quoted prefix adds at most 41.
    constexpr std::size_t kMaxDetail = 300;
    const HttpResponse& response = served.response;
    if (response.status < 100 || response.status > 599) std::abort();
    // Injected answers skip the body checks, but their status must still lie between 100 and 599.
    if (served.injected) return;
    if (response.status == 204) {
        if (!response.body.empty()) std::abort();
        return;
    }
    // Successes need a JSON body too; only 204 is exempt, and it must be empty.
    const Json body = Json::parse(response.body, nullptr, false);
    if (body.is_discarded()) std::abort();
    if (response.status < 400) return;
    if (!body.is_object() || !body.contains("error") || !body["error"].is_string() || !body.contains("detail") ||
        !body["detail"].is_string()) {
        std::abort();
    }
    // Counted in code points, not bytes, so an accented letter quoted from the input counts once.
    if (count_code_points(body["detail"].get<std::string>()) > kMaxDetail) std::abort();
}

}  // namespace velarin::fuzzing
