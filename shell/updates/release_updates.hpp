#pragma once
// Our update component: the release manifest from the first endpoint that answers, its signed release statement
// checked before anything is downloaded, the artifact's SHA-256 checked against it as it streams to disk, and the
// install handed to the platform.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "update_component.hpp"

namespace velarin {

inline constexpr std::size_t manifest_byte_limit = std::size_t{1024} * 1024;

// HTTPS GET. The body reaches `receive` piece by piece; an error from `receive` stops the transfer and is the
// result. Plain-http addresses, also when reached by a redirect, fail with https_only_text.
class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;
    using Receiver = std::function<Result<void>(const char* bytes, std::size_t size)>;
    virtual Result<void> get(const std::string& url, std::chrono::milliseconds limit, const Receiver& receive) = 0;
};

class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Where the artifact of this version is downloaded to (its folder exists).
    virtual Result<std::filesystem::path> download_path(const std::string& version) = 0;
    // Installs a verified artifact. On Windows a successful start of the installer ends the process.
    virtual Result<void> install(const std::filesystem::path& artifact, const std::string& version) = 0;
    // After a successful install, once the download is gone: the new version takes over (Linux: this process
    // ends and starts it).
    virtual void hand_over() = 0;
};

class ReleaseUpdateComponent final : public UpdateComponent {
public:
    ReleaseUpdateComponent(UpdateTransport& transport, UpdateInstaller& installer, std::string platform,
                           std::string running_version)
        : transport_(transport),
          installer_(installer),
          platform_(std::move(platform)),
          running_version_(std::move(running_version)) {}

    Result<std::unique_ptr<UpdateChecker>> make_checker(const Json& section, UpdateSettings settings) override;

private:
    UpdateTransport& transport_;
    UpdateInstaller& installer_;
    std::string platform_;
    std::string running_version_;
};

}  // namespace velarin
