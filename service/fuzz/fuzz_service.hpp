#pragma once
// One service for every input of a fuzz run: in-memory stores, a small scenario, control routes on; no folder is
// ever imported (the import's loop does not run).
#include <memory>
#include <string>

#include "faults.hpp"
#include "history_import.hpp"
#include "routes.hpp"
#include "service_state.hpp"

namespace velarin::fuzzing {

class FuzzService {
public:
    FuzzService(std::unique_ptr<Store> store, const Scenario& scenario);

    FaultTable faults;
    HistoryImport import;
    ServiceState state;
    Router router;
};

// Created on first use; faults are cleared so that one input's faults do not hide the next one's routes.
FuzzService& fuzz_service();

// Loads the small scenario again.
void restore(FuzzService& service);

struct Served {
    HttpResponse response;
    bool injected = false;  // a fault was injected on the route: its answer is whatever the fault says
};

// Runs one request as the server would: the checks, then the route (injected delays are not waited for).
Served serve(FuzzService& service, const HttpRequest& request);

// A request to the small scenario's service with the headers the app's page sends.
HttpRequest page_request(const char* method, const char* target, std::string body = "");

// Aborts unless the answer is one the pages can read: a known status, a JSON body for the routes' own answers and,
// for a refusal, an error code with a detail that quotes at most a short prefix of what was sent.
void check_answer(const Served& served);

}  // namespace velarin::fuzzing
