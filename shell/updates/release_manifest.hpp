#pragma once
// The release manifest that the endpoints serve (the format is described in docs/updates.md). Each platform's
// entry carries a release statement, the compact JSON text {"platform","sha256","size","version"} that the
// release key signs, so that what decides an update (version, platform, size, content) is never taken unsigned.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "release_signature.hpp"
#include "result.hpp"
#include "semver.hpp"

namespace velarin {

inline constexpr std::string_view platform_linux = "linux-x86_64";
inline constexpr std::string_view platform_windows = "windows-x86_64";

// A platform's entry as served: where the artifact is, and the signed statement of what it must be.
struct ManifestEntry {
    std::string url;
    std::string release;  // the statement, exactly as signed
    Signature signature{};
};

struct ReleaseManifest {
    std::string version;
    SemVer semver;
    std::string pub_date;
    std::string notes;
    std::map<std::string, ManifestEntry, std::less<>> platforms;  // known platforms only
};

struct ReleaseStatement {
    std::string version;
    std::string platform;
    std::uint64_t size = 0;
    Sha256 sha256{};
};

// Platforms this build does not know are skipped, so that a later release may add some; every field of a known
// platform must be there and well-formed. Failures are French texts naming the field.
Result<ReleaseManifest> parse_release_manifest(std::string_view text);

// The statement's text, as the release tool signs it.
std::string release_statement_text(const ReleaseStatement& statement);
// `where` names the field holding the text, for the failure text.
Result<ReleaseStatement> parse_release_statement(std::string_view text, const std::string& where);

// True for an address that starts with "https://" (the scheme in any letter case) and has a host.
bool is_https_address(std::string_view url);

}  // namespace velarin
