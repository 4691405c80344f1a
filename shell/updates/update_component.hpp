#pragma once
// What the update commands ask of the update component: make a checker from the "updater" section, check for a
// newer release, download, verify and install it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "json.hpp"
#include "release_signature.hpp"
#include "result.hpp"

namespace velarin {

// Where a release's artifact is and what it must be, as its signed statement says; the commands never look into it.
struct ReleaseArtifact {
    std::string url;  // always https
    std::uint64_t size = 0;
    Sha256 sha256{};
};

struct Update {
    std::string version;
    std::chrono::milliseconds download_limit{0};  // set by the install command
    ReleaseArtifact artifact;
};

struct UpdateSettings {
    std::chrono::milliseconds check_limit{0};
    // Runs on the installation's thread after the download verified and right before the installer starts.
    std::function<void()> before_install;
};

class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    // An update newer than the running version, or none.
    virtual Result<std::optional<Update>> check() = 0;
    // Downloads within the update's limit, verifies, runs the hook, installs. Where installing ends the process
    // (Windows) it returns only after a failure.
    virtual Result<void> download_and_install(const Update& update) = 0;
};

class UpdateComponent {
public:
    virtual ~UpdateComponent() = default;
    // Fails with the component's text when the section is unusable (a malformed key, a bad endpoint list).
    virtual Result<std::unique_ptr<UpdateChecker>> make_checker(const Json& section, UpdateSettings settings) = 0;
};

}  // namespace velarin
