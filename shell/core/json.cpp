/*
 * Turns text into JSON values and reads integers back out without silent loss. parse_json lets the
 * library do the parsing and hangs a callback on it; the callback keeps one set of keys per open
 * object to spot repeats, and throws to break off a text nested too deeply. Parser errors and that
 * throw both become error texts before parse_json returns.
 */
#include "json.hpp"

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace velarin {

namespace {

// Printing and freeing a value recurse once per level: a deep enough text would exhaust the stack.
constexpr int max_depth = 256;

// Thrown by the parse callback and caught in parse_json; it is no Json::exception, so it needs its
// own handler.
struct TooDeep {};

}  // namespace

Result<ParsedJson> parse_json(std::string_view text) {
    // The parser takes a NUL byte for the end of the text and would ignore what follows; JSON allows none.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail("NUL character at byte " + std::to_string(nul));
    }
    ParsedJson parsed;
    std::vector<std::set<std::string>> open_objects;
    auto track = [&](int depth, Json::parse_event_t event, Json& value) {
        if (depth > max_depth) throw TooDeep{};
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key: {
                const auto& key = value.get_ref<const std::string&>();
                // The insert runs first, so keys are still recorded after a duplicate was found.
                // In {"a":{"b":1,"b":2}} the second b meets two open sets and gives key b at depth
                // 2.
                if (!open_objects.back().insert(key).second && !parsed.duplicate) {
                    parsed.duplicate = DuplicateKey{key, static_cast<int>(open_objects.size())};
                }
                break;
            }
            default:
                break;
        }
        // True keeps the element; false would drop it from the result.
        return true;
    };
    try {
        parsed.value = Json::parse(text.begin(), text.end(), track);
    } catch (const Json::exception& error) {
        return fail(error.what());
    } catch (const TooDeep&) {
        return fail("nested deeper than " + std::to_string(max_depth) + " levels");
    }
    return parsed;
}

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<std::int64_t> json_int64(const Json& value) {
    // Unsigned goes first because is_number_integer also accepts unsigned numbers:
    // 9223372036854775808 would otherwise turn negative instead of giving nullopt.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int32_t> json_int32(const Json& value) {
    auto number = json_int64(value);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

}  // namespace velarin
