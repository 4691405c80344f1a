#pragma once
// The update component's installer on Linux. An installation is a root folder holding one folder per version
// ("velarin-{version}", the tree with the executable and desktop-service/) and the symbolic link "current" to the
// one that starts. A release archive (tar.gz of a tree) is unpacked beside the running tree and "current" is then
// replaced in one rename, so a crash at any moment leaves it on a complete tree, old or new.
#include <filesystem>

#include "release_updates.hpp"

namespace velarin {

inline constexpr std::string_view not_updatable_text =
    "Cette installation de Velarin ne peut pas être mise à jour automatiquement.";
inline constexpr std::string_view archive_without_program_text = "L'archive de mise à jour ne contient pas Velarin.";

class TreeInstaller final : public UpdateInstaller {
public:
    // running_tree: the folder of the running executable.
    explicit TreeInstaller(std::filesystem::path running_tree) : running_tree_(std::move(running_tree)) {}

    // In "<root>/.updates/"; fails before anything is downloaded when the running tree is not the one "current"
    // names.
    Result<std::filesystem::path> download_path(const std::string& version) override;
    Result<void> install(const std::filesystem::path& artifact, const std::string& version) override;

private:
    Result<std::filesystem::path> install_root() const;
    std::filesystem::path running_tree_;
};

}  // namespace velarin
