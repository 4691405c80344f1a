#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre-release][+build]) and their precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // empty for a release; build metadata is dropped

    // Precedence: build metadata never counts; a pre-release is lower than its release; identifiers compare one
    // by one, numeric ones as numbers and below alphanumeric ones; a shorter list of equal identifiers is lower.
    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

// nullopt unless the whole text is a valid semantic version (no leading "v", no leading zeros, no blanks).
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace velarin
