#pragma once
// The update component's installer on Windows: the artifact is our installer, started silently; the process then
// ends so that the installer can replace its files.
#include <filesystem>
#include <functional>

#include "release_updates.hpp"

namespace velarin {

class InstallerLauncher final : public UpdateInstaller {
public:
    // downloads: the folder for downloaded installers; end_process: called once the installer runs.
    InstallerLauncher(std::filesystem::path downloads, std::function<void()> end_process)
        : downloads_(std::move(downloads)), end_process_(std::move(end_process)) {}

    Result<std::filesystem::path> download_path(const std::string& version) override;
    Result<void> install(const std::filesystem::path& artifact, const std::string& version) override;
    // The installer took over in install.
    void hand_over() override {}
    // Installers downloaded before: the one that updated this program has run by now (or never will). One still
    // open stays until a later start.
    void remove_earlier_downloads();

private:
    std::filesystem::path downloads_;
    std::function<void()> end_process_;
};

}  // namespace velarin
