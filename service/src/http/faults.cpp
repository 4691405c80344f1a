/*
 * Turns JSON descriptions of HTTP faults into records and hands them out to the requests they
 * match. parse_fault checks a document without touching the table; FaultTable::add then appends
 * the result, and take finds the fault for a method and path and uses up one of its turns. The
 * list of faults is shared, so each table operation holds the mutex from start to end. Insertion
 * order is kept and decides which fault wins when several match.
 */
#include "faults.hpp"

namespace velarin {

// Optional fields that are unset are written as null, so every record has the same keys. In a
// listed fault `times` is the number of uses left, since take counts it down.
nlohmann::json Fault::to_json() const {
    nlohmann::json record{{"method", method},     {"path", path}, {"delay_ms", delay_ms}, {"malformed", malformed},
                          {"truncate", truncate}, {"drop", drop}, {"after", after}};
    record["status"] = status ? nlohmann::json(*status) : nlohmann::json(nullptr);
    record["body"] = body ? nlohmann::json(*body) : nlohmann::json(nullptr);
    record["times"] = times ? nlohmann::json(*times) : nlohmann::json(nullptr);
    return record;
}

Result<Fault> parse_fault(const nlohmann::json& document) {
    if (!document.is_object()) return fail("a fault is a JSON object");
    Fault fault;
    // An absent key counts as success and leaves `out` at its default; false means only that the
    // type is wrong.
    const auto text = [&](const char* key, std::string& out) -> bool {
        if (!document.contains(key)) return true;
        if (!document.at(key).is_string()) return false;
        out = document.at(key).get<std::string>();
        return true;
    };
    const auto flag = [&](const char* key, bool& out) -> bool {
        if (!document.contains(key)) return true;
        if (!document.at(key).is_boolean()) return false;
        out = document.at(key).get<bool>();
        return true;
    };
    fault.method = "*";
    if (!text("method", fault.method)) return fail("\"method\" must be a string");
    // Presence is tested separately because `text` accepts a missing key, and the path is the one
    // required field.
    if (!document.contains("path") || !text("path", fault.path) || !fault.path.starts_with('/')) {
        return fail("\"path\" must be a path starting with /");
    }
    if (!flag("malformed", fault.malformed) || !flag("truncate", fault.truncate) || !flag("drop", fault.drop) ||
        !flag("after", fault.after)) {
        return fail("\"malformed\", \"truncate\", \"drop\" and \"after\" must be booleans");
    }
    if (document.contains("status")) {
        const auto& status = document.at("status");
        // The range is checked on 64 bits before narrowing to int: 4294967496 would otherwise
        // become 200.
        if (!status.is_number_integer() || status.get<std::int64_t>() < 100 || status.get<std::int64_t>() > 599) {
            return fail("\"status\" must be an HTTP status");
        }
        fault.status = status.get<int>();
    }
    if (document.contains("delay_ms")) {
        const auto& delay = document.at("delay_ms");
        if (!delay.is_number_integer() || delay.get<std::int64_t>() < 0 || delay.get<std::int64_t>() > 600000) {
            return fail("\"delay_ms\" must be an integer from 0 to 600000");
        }
        fault.delay_ms = delay.get<std::int64_t>();
    }
    if (document.contains("body")) {
        const auto& body = document.at("body");
        // A string is used as it is, without quotes; any other JSON value becomes its serialized
        // text.
        fault.body = body.is_string() ? body.get<std::string>() : body.dump();
    }
    if (document.contains("times")) {
        const auto& times = document.at("times");
        // Zero must be refused: take decrements before comparing with zero, so it would go to -1
        // and the fault would not run out. Leaving `times` out gives a fault without a limit.
        if (!times.is_number_integer() || times.get<std::int64_t>() < 1)
            return fail("\"times\" must be a positive integer");
        fault.times = times.get<std::int64_t>();
    }
    return fault;
}

void FaultTable::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

nlohmann::json FaultTable::list() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const Fault& fault : faults_) list.push_back(fault.to_json());
    return list;
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const bool method_hits = it->method == "*" || it->method == method;
        const bool path_hits =
            it->path.ends_with('*') ? path.starts_with(it->path.substr(0, it->path.size() - 1)) : path == it->path;
        if (!method_hits || !path_hits) continue;
        // Copied first, because the erase below would leave `it` dangling. With `times` at 1, this
        // use brings it to 0 and removes the entry.
        Fault hit = *it;
        if (it->times && --*it->times == 0) faults_.erase(it);
        return hit;
    }
    return std::nullopt;
}

}  // namespace velarin
