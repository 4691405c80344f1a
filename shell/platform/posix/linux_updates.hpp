#pragma once
// The update component of the Linux build: HTTPS through libcurl, releases installed as trees beside the running
// one.
#include <filesystem>
#include <memory>
#include <string>

#include "update_component.hpp"

namespace velarin {

Result<std::unique_ptr<UpdateComponent>> make_linux_update_component(const std::filesystem::path& running_tree,
                                                                     const std::string& running_version);

}  // namespace velarin
