#pragma once
// JSON for the bridge and the configuration. Parsing keeps track of a key given twice in one object, which a
// plain parse would silently resolve by keeping one of the values.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velarin {

using Json = nlohmann::json;

struct DuplicateKey {
    std::string key;
    int object_depth = 0;  // 1: a key of the top-level object
};

struct ParsedJson {
    Json value;
    std::optional<DuplicateKey> duplicate;  // the first key given twice, if any
};

// Fails on malformed text (the parser's own description).
Result<ParsedJson> parse_json(std::string_view text);

// The integer a value holds when it fits the type; nullopt for fractions, numbers beyond 64 bits (parsed as
// floats), other types and numbers out of range.
std::optional<std::int64_t> json_int64(const Json& value);
std::optional<std::int32_t> json_int32(const Json& value);

// Compact JSON text; invalid UTF-8 in strings is replaced rather than aborting.
std::string to_json_text(const Json& value);

}  // namespace velarin
