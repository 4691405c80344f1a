#pragma once
// The update component of the Linux build: HTTPS through libcurl, releases installed as trees beside the running
// one; once installed, the new version is started in place of this process.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "update_component.hpp"

namespace velarin {

// restart: ends this process and starts the program given in its place.
Result<std::unique_ptr<UpdateComponent>> make_linux_update_component(
    const std::filesystem::path& running_tree, const std::string& running_version,
    std::function<void(const std::filesystem::path&)> restart);

}  // namespace velarin
