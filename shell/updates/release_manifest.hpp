#pragma once
// The release manifest that the endpoints serve (the format is described in the README).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "update_component.hpp"
#include "result.hpp"
#include "semver.hpp"

namespace velarin {

inline constexpr std::string_view platform_linux = "linux-x86_64";
inline constexpr std::string_view platform_windows = "windows-x86_64";

struct ReleaseManifest {
    std::string version;
    SemVer semver;
    std::string pub_date;
    std::string notes;
    std::map<std::string, ReleaseArtifact, std::less<>> platforms;  // known platforms only
};

// Platforms this build does not know are skipped, so that a later release may add some; every field of a known
// platform must be there and well-formed. Failures are French texts naming the field.
Result<ReleaseManifest> parse_release_manifest(std::string_view text);

// True for an address that starts with "https://" (the scheme in any letter case) and has a host.
bool is_https_address(std::string_view url);

}  // namespace velarin
