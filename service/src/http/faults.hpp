#pragma once
// Faults that tests inject per route: a status, a delay, a malformed or truncated body,
// a dropped connection or a chosen answer body, before or after the route has done its work.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace velarin {

struct Fault {
    std::string method;  // "GET", "PUT", … or "*"
    std::string path;    // exact decoded path, or a prefix ending in "*"
    std::optional<int> status;
    std::int64_t delay_ms = 0;
    std::optional<std::string> body;    // answer body, sent as application/json
    bool malformed = false;             // a body that is not JSON
    bool truncate = false;              // the body is cut short and the connection closed
    bool drop = false;                  // the connection is closed without an answer
    bool after = false;                 // the route runs first (its write is done), then the fault replaces the answer
    std::optional<std::int64_t> times;  // how many requests it hits; absent: until cleared

    nlohmann::json to_json() const;
};

Result<Fault> parse_fault(const nlohmann::json& document);

class FaultTable {
public:
    void add(Fault fault);
    void clear();
    nlohmann::json list() const;
    // The fault that hits this request, counted as used.
    std::optional<Fault> take(const std::string& method, const std::string& path);

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace velarin
