/*
 * Builds the Linux update component by joining a libcurl transport, a TreeInstaller for the
 * running tree and a ReleaseUpdateComponent that is given both. The factory creates the transport
 * first and returns its error if libcurl cannot be set up; requests for a checker then go straight
 * to the inner component.
 */
#include "linux_updates.hpp"

#include "curl_transport.hpp"
#include "release_manifest.hpp"
#include "tree_installer.hpp"

namespace velarin {

namespace {

class LinuxUpdateComponent final : public UpdateComponent {
public:
    LinuxUpdateComponent(std::unique_ptr<CurlTransport> transport, const std::filesystem::path& running_tree,
                         const std::string& running_version, std::function<void(const std::filesystem::path&)> restart)
        : transport_(std::move(transport)),
          installer_(running_tree, std::move(restart)),
          component_(*transport_, installer_, std::string(platform_linux), running_version) {}

    Result<std::unique_ptr<UpdateChecker>> make_checker(const Json& section, UpdateSettings settings) override {
        return component_.make_checker(section, std::move(settings));
    }

private:
    // The order of these members matters: component_ is constructed from *transport_ and
    // installer_, so both must be built before it and destroyed after it.
    std::unique_ptr<CurlTransport> transport_;
    TreeInstaller installer_;
    ReleaseUpdateComponent component_;
};

}  // namespace

Result<std::unique_ptr<UpdateComponent>> make_linux_update_component(
    const std::filesystem::path& running_tree, const std::string& running_version,
    std::function<void(const std::filesystem::path&)> restart) {
    auto transport = CurlTransport::create();
    if (!transport) return fail(transport.error());
    return std::unique_ptr<UpdateComponent>(std::make_unique<LinuxUpdateComponent>(
        std::move(transport.value()), running_tree, running_version, std::move(restart)));
}

}  // namespace velarin
