#pragma once
// Strict conversion of a command's JSON arguments. Every refusal names the key and the command.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hit_rect.hpp"
#include "json.hpp"
#include "result.hpp"

namespace velarin {

class CommandArgs {
public:
    // args must be a JSON object (the bridge checks that before).
    CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

    Result<std::int64_t> int64(std::string_view key) const;
    Result<std::string> text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    // A list of rectangles, each {"x","y","width","height"} or [x, y, width, height], signed 32-bit integers.
    Result<std::vector<HitRect>> hit_rects(std::string_view key) const;

private:
    Result<const Json*> find(std::string_view key) const;
    Error refuse(std::string_view key, std::string_view detail) const;

    std::string_view command_;
    const Json& args_;
};

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail);

}  // namespace velarin
