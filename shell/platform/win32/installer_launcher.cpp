/*
 * Gives each version's installer a file name in one folder, deletes files that match this naming,
 * and starts a downloaded installer as a separate process before ending the current one.
 */
#include "installer_launcher.hpp"

#include <windows.h>

#include "win32_text.hpp"

namespace velarin {

Result<std::filesystem::path> InstallerLauncher::download_path(const std::string& version) {
    std::error_code error;
    std::filesystem::create_directories(downloads_, error);
    if (error) return fail("Impossible de préparer le téléchargement de la mise à jour (" + error.message() + ").");
    // the version is a validated semantic version: no separator, safe in a file name
    return downloads_ / ("velarin-setup-" + version + ".exe");
}

void InstallerLauncher::remove_earlier_downloads() {
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an end iterator, so the
    // loop has nothing to do.
    for (const auto& entry : std::filesystem::directory_iterator(downloads_, error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(L"velarin-setup-") && name.ends_with(L".exe")) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

Result<void> InstallerLauncher::install(const std::filesystem::path& artifact, const std::string&) {
    // The quotes keep a path with spaces as one argument. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + artifact.wstring() + L"\" /S";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(artifact.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        artifact.parent_path().wstring().c_str(), &startup, &process)) {
        return fail("Impossible de lancer l'installateur de la mise à jour (" + windows_os_error_text(GetLastError()) +
                    ").");
    }
    // Closing these handles does not stop the installer; it only gives up this process's
    // references to it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Reached only once the installer has started: a failed launch returns above and leaves the
    // program running.
    end_process_();
    return {};
}

}  // namespace velarin
