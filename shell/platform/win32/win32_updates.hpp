#pragma once
// The update component of the Windows build: HTTPS through WinHTTP, releases installed by our installer.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "update_component.hpp"

namespace velarin {

inline constexpr std::string_view signatures_unavailable_text =
    "Les mises à jour ne peuvent pas être vérifiées : libsodium.dll manque ou ne peut pas être chargée.";

// program_folder holds velarin.exe and libsodium.dll; downloads receives the downloaded installers.
Result<std::unique_ptr<UpdateComponent>> make_windows_update_component(const std::filesystem::path& program_folder,
                                                                       const std::filesystem::path& downloads,
                                                                       const std::string& running_version);

}  // namespace velarin
