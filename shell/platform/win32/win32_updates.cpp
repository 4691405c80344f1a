#include "win32_updates.hpp"

#include <windows.h>

#include "installer_launcher.hpp"
#include "release_manifest.hpp"
#include "winhttp_transport.hpp"

namespace velarin {

namespace {

class WindowsUpdateComponent final : public UpdateComponent {
public:
    WindowsUpdateComponent(std::unique_ptr<WinHttpTransport> transport, const std::filesystem::path& downloads,
                           const std::string& running_version, bool signatures_available)
        : transport_(std::move(transport)),
          // the installer replaces this program's files: end at once, the service is already stopped
          installer_(downloads, [] { ExitProcess(0); }),
          component_(*transport_, installer_, std::string(platform_windows), running_version),
          signatures_available_(signatures_available) {
        installer_.remove_earlier_downloads();
    }

    Result<std::unique_ptr<UpdateChecker>> make_checker(const Json& section, UpdateSettings settings) override {
        if (!signatures_available_) return fail(std::string(signatures_unavailable_text));
        return component_.make_checker(section, std::move(settings));
    }

private:
    std::unique_ptr<WinHttpTransport> transport_;
    InstallerLauncher installer_;
    ReleaseUpdateComponent component_;
    bool signatures_available_;
};

}  // namespace

Result<std::unique_ptr<UpdateComponent>> make_windows_update_component(const std::filesystem::path& program_folder,
                                                                       const std::filesystem::path& downloads,
                                                                       const std::string& running_version) {
    auto transport = WinHttpTransport::create();
    if (!transport) return fail(transport.error());
    // libsodium.dll is imported lazily; loaded here from our own folder, the lazy import finds it, and where it
    // cannot load (no Visual C++ runtime) checks fail with a text instead of the process.
    const bool signatures_available =
        LoadLibraryExW((program_folder / L"libsodium.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) != nullptr;
    return std::unique_ptr<UpdateComponent>(std::make_unique<WindowsUpdateComponent>(
        std::move(transport.value()), downloads, running_version, signatures_available));
}

}  // namespace velarin
