#include "json.hpp"

#include <set>
#include <string>
#include <vector>

namespace velarin {

namespace {

// Printing and freeing a value recurse once per level: a deep enough text would exhaust the stack.
constexpr int max_depth = 256;

struct TooDeep {};

}  // namespace

Result<ParsedJson> parse_json(std::string_view text) {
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
                if (!open_objects.back().insert(key).second && !parsed.duplicate) {
                    parsed.duplicate = DuplicateKey{key, static_cast<int>(open_objects.size())};
                }
                break;
            }
            default:
                break;
        }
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

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velarin
