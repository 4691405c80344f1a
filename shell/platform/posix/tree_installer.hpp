#pragma once
// The update component's installer on Linux. An installation is a root folder holding one folder per version
// ("velarin-{version}", the tree with the executable and desktop-service/) and the symbolic link "current" to the
// one that starts. A release archive (tar.gz of a tree) is unpacked beside the running tree and "current" is then
// replaced in one rename, so a crash at any moment leaves it on a complete tree, old or new. The new tree must
// answer its version before it becomes current; the previous tree stays for a rollback, older ones go.
#include <chrono>
#include <filesystem>
#include <functional>

#include "release_updates.hpp"

namespace velarin {

inline constexpr std::string_view not_updatable_text =
    "Cette installation de Velarin ne peut pas être mise à jour automatiquement.";
inline constexpr std::string_view archive_without_program_text = "L'archive de mise à jour ne contient pas Velarin.";
inline constexpr std::string_view new_version_cannot_start_text =
    "La nouvelle version de Velarin ne démarre pas : la version en cours continue.";

// How long the new tree's program has to answer its version.
inline constexpr std::chrono::seconds version_probe_limit{10};

class TreeInstaller final : public UpdateInstaller {
public:
    // running_tree: the folder of the running executable; restart: ends this process and starts the program given
    // in its place (called on the installation's thread).
    TreeInstaller(std::filesystem::path running_tree, std::function<void(const std::filesystem::path&)> restart)
        : running_tree_(std::move(running_tree)), restart_(std::move(restart)) {}

    // In "<root>/.updates/"; fails before anything is downloaded when the running tree is not the one "current"
    // names.
    Result<std::filesystem::path> download_path(const std::string& version) override;
    Result<void> install(const std::filesystem::path& artifact, const std::string& version) override;
    // Restarts into "current/velarin".
    void hand_over() override;

private:
    Result<std::filesystem::path> install_root() const;
    std::filesystem::path running_tree_;
    std::function<void(const std::filesystem::path&)> restart_;
};

}  // namespace velarin
