// velarin-hud-service.exe: the tracking service with ReadDirectoryChangesW and the Win32 window finder.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "paths.hpp"
#include "service_runner.hpp"
#include "win32_folder_watcher.hpp"
#include "win32_window_finder.hpp"

using namespace velarin;

namespace {

// The arguments as Unicode text, in UTF-8 like every path of the service; the program's name left out.
std::vector<std::string> arguments() {
    int count = 0;
    wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> found;
    for (int i = 1; i < count; ++i) found.push_back(utf8_of(std::filesystem::path(list[i])));
    ::LocalFree(list);
    return found;
}

std::string program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size < path.size()) {
            path.resize(size);
            break;
        }
        path.resize(path.size() * 2);
    }
    return utf8_of(std::filesystem::path(path).parent_path());
}

std::string data_folder() {
    PWSTR local = nullptr;
    std::filesystem::path folder = ".";
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) == S_OK) folder = local;
    ::CoTaskMemFree(local);
    return utf8_of(folder / "velarin" / "hud-service");
}

std::function<void(const std::string&)> console_stop;

BOOL WINAPI on_console_event(DWORD event) {
    if (!console_stop) return FALSE;
    console_stop(event == CTRL_C_EVENT ? "Ctrl+C" : event == CTRL_BREAK_EVENT ? "Ctrl+Break" : "console closed");
    return TRUE;
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main() {
    // Window rectangles in physical pixels whatever the monitors' scales.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    ServicePlatform platform;
    platform.program_folder = program_folder();
    platform.data_folder = data_folder();
    platform.watch_folder = watch_folder_with_directory_changes;
    platform.follow_windows = follow_win32_windows;
    platform.watch_stop_requests = [](const std::function<void(const std::string&)>& stop) {
        console_stop = stop;
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
    };
    const int code = run_service(arguments(), platform);
    // Not stdin: its reader holds the stream while it waits.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
