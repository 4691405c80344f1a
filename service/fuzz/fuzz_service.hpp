#pragma once
// One service for every input of a fuzz run: an in-memory store, a small scenario, control routes on.
#include <memory>

#include "faults.hpp"
#include "routes.hpp"
#include "service_state.hpp"

namespace velarin::fuzzing {

class FuzzService {
public:
    FuzzService(std::unique_ptr<Store> store, const Scenario& scenario);

    FaultTable faults;
    ServiceState state;
    Router router;
};

// Created on first use; faults are cleared so that one input's faults do not hide the next one's routes.
FuzzService& fuzz_service();

// Loads the small scenario again.
void restore(FuzzService& service);

// Runs one request as the server would: the checks, then the route (injected delays are not waited for).
HttpResponse serve(FuzzService& service, const HttpRequest& request);

}  // namespace velarin::fuzzing
