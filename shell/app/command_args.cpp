/*
 * Converts a command's JSON arguments to typed values and refuses a wrong type instead of coercing
 * it. Each getter fetches its value through find, which refuses a missing key, then checks the
 * type; refusals get their wording from argument_error_text, which the bridge also uses for
 * repeated keys. CommandArgs holds only a view of the command name and a reference to the JSON, so
 * both must outlive it.
 */
#include "command_args.hpp"

#include <optional>

#include "echoed.hpp"

namespace velarin {

namespace {

// Both forms fill the same four slots, so one loop catches a missing key and a bad number alike.
// [1,2,30,40] equals {"x":1,"y":2,"width":30,"height":40}.
std::optional<HitRect> as_hit_rect(const Json& value) {
    std::optional<std::int32_t> parts[4];
    if (value.is_array()) {
        if (value.size() != 4) return std::nullopt;
        for (std::size_t i = 0; i < 4; ++i) parts[i] = json_int32(value[i]);
    } else if (value.is_object()) {
        const char* keys[4] = {"x", "y", "width", "height"};
        for (std::size_t i = 0; i < 4; ++i) {
            auto found = value.find(keys[i]);
            if (found != value.end()) parts[i] = json_int32(*found);
        }
    } else {
        return std::nullopt;
    }
    for (const auto& part : parts) {
        if (!part) return std::nullopt;
    }
    HitRect rect{*parts[0], *parts[1], *parts[2], *parts[3]};
    // Only the object form can carry a radius. Without one the HitRect default stays; an
    // unacceptable one refuses the whole rectangle.
    if (value.is_object()) {
        auto radius = value.find("radius");
        if (radius == value.end()) return rect;
        const std::optional<std::int32_t> corner = json_int32(*radius);
        if (!corner) return std::nullopt;
        rect.radius = *corner;
    }
    return rect;
}

}  // namespace

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid argument `" + echoed(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

Error CommandArgs::refuse(std::string_view key, std::string_view detail) const {
    return fail(argument_error_text(command_, key, detail));
}

// The pointer leads into args_ and is valid only as long as that JSON.
Result<const Json*> CommandArgs::find(std::string_view key) const {
    auto found = args_.find(key);
    if (found == args_.end()) return refuse(key, "missing");
    return &*found;
}

Result<std::int64_t> CommandArgs::int64(std::string_view key) const {
    auto value = find(key);
    if (!value) return Error{value.error()};
    auto number = json_int64(*value.value());
    if (!number) return refuse(key, "expected a signed 64-bit integer");
    return *number;
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    auto value = find(key);
    if (!value) return Error{value.error()};
    if (!value.value()->is_string()) return refuse(key, "expected a string");
    return value.value()->get<std::string>();
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
    auto value = find(key);
    if (!value) return Error{value.error()};
    if (!value.value()->is_boolean()) return refuse(key, "expected a boolean");
    return value.value()->get<bool>();
}

// One bad element refuses the whole list and is named by its zero-based index: [[0,0,9,9],[1,2,3]]
// fails at element 1. An empty list gives an empty vector.
Result<std::vector<HitRect>> CommandArgs::hit_rects(std::string_view key) const {
    auto value = find(key);
    if (!value) return Error{value.error()};
    const Json& list = *value.value();
    if (!list.is_array()) return refuse(key, "expected a list of rectangles");
    std::vector<HitRect> rects;
    rects.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto rect = as_hit_rect(list[i]);
        if (!rect) {
            return refuse(key, "element " + std::to_string(i) +
                                   ": expected {x, y, width, height, radius?} or [x, y, width, height] "
                                   "of signed 32-bit integers");
        }
        rects.push_back(*rect);
    }
    return rects;
}

}  // namespace velarin
