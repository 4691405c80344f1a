#pragma once
// Release manifest entries as the release tool makes them, for the update tests of both platforms.

#include <string>

#include "json.hpp"
#include "release_manifest.hpp"
#include "release_signature.hpp"

namespace velarin::test_release {

inline Sha256 sha256_of(const std::string& bytes) {
    Sha256Stream hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finish();
}

// The statement of `bytes` as the release `version` for `platform`, signed with `seed`.
inline Json signed_entry(const std::string& url, const std::string& version, const std::string& platform,
                         const std::string& bytes, const SecretSeed& seed) {
    const std::string release = release_statement_text({version, platform, bytes.size(), sha256_of(bytes)});
    const Signature signature = sign_text(release, seed);
    return Json{{"url", url}, {"release", release}, {"signature", to_base64(signature.data(), signature.size())}};
}

}  // namespace velarin::test_release
