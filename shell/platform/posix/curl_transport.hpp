#pragma once
// The update component's transport on Linux: libcurl over HTTPS only (redirects included), the system's
// certificate authorities.
#include <filesystem>
#include <memory>
#include <string>

#include "release_updates.hpp"

namespace velarin {

class CurlTransport final : public UpdateTransport {
public:
    // Sets libcurl up for the process; fails with its text.
    static Result<std::unique_ptr<CurlTransport>> create();
#ifdef VELARIN_UPDATE_TEST_TRUST
    // Test builds only: also trusts the certificate authority in this PEM file.
    static Result<std::unique_ptr<CurlTransport>> create_trusting(const std::filesystem::path& authority);
#endif

    Result<void> get(const std::string& url, std::chrono::milliseconds limit, const Receiver& receive) override;

private:
    CurlTransport() = default;
    std::string extra_authority_;  // PEM; set only in test builds
};

}  // namespace velarin
