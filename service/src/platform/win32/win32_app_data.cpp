#include <windows.h>

#include <shlobj.h>

#include "app_data.hpp"
#include "paths.hpp"

namespace velarin {

// The AppData folder of the user the service runs as: the parent of its Roaming folder.
std::vector<std::string> app_data_patterns() {
    PWSTR roaming = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming) != S_OK) {
        ::CoTaskMemFree(roaming);
        return {};
    }
    const std::filesystem::path folder(roaming);
    ::CoTaskMemFree(roaming);
    return {utf8_of(folder.parent_path())};
}

}  // namespace velarin
