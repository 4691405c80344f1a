// Velarin on Windows: the start-up sequence, then the message loop, then the application-end rule. A missing
// WebView2 loader or runtime ends the start with a message that says what to install, and a non-zero code.
// `velarin.exe --processes` prints the engine's processes by kind instead (the engine of a running Velarin,
// which shares its data folder and options) and ends. `velarin.exe --demo` plays the demo the installation ships
// beside the application; a plain start never does, so a player's own service data is the one used.
#include <windows.h>

#include <objbase.h>

#include <memory>
#include <string_view>

#include "app.hpp"
#include "assets.hpp"
#include "runtime.hpp"
#include "web_content.hpp"
#include "webview2_runtime.hpp"
#include "win32_demo.hpp"
#include "win32_native_windows.hpp"
#include "win32_os.hpp"
#include "win32_shell.hpp"
#include "win32_text.hpp"
#include "win32_updates.hpp"

using namespace velarin;

namespace {

bool listing_processes = false;

// To the given standard handle, or to the console of the command prompt that started this GUI program.
void write_to(DWORD which, const std::string& text) {
    HANDLE out = GetStdHandle(which);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = to_wide(text);
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

int stop_with(std::string_view text, int code) {
    if (listing_processes) {
        write_to(STD_ERROR_HANDLE, std::string(text) + "\n");
        return code;
    }
    MessageBoxW(nullptr, to_wide(std::string(text)).c_str(), L"Velarin", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return code;
}

int list_engine_processes(const WebView2Loader& loader, const std::filesystem::path& user_data) {
    Result<std::string> listing = fail("");
    bool answered = false;
    auto ready = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            listing = FAILED(result) || environment == nullptr
                          ? Result<std::string>(fail(unusable_runtime_text(result)))
                          : engine_process_listing(*environment);
            answered = true;
            PostQuitMessage(0);
            return S_OK;
        });
    const HRESULT requested = loader.create_environment(user_data, ready.Get());
    if (FAILED(requested)) return stop_with(unusable_runtime_text(requested), missing_runtime_exit_code);
    MSG message;
    while (!answered && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    if (!listing) return stop_with(listing.error(), missing_runtime_exit_code);
    write_to(STD_OUTPUT_HANDLE, listing.value());
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
    listing_processes = std::wstring_view(command_line) == L"--processes";
    const bool playing_demo = std::wstring_view(command_line) == L"--demo";
    // Held until the process ends: the installer waits for every running Velarin to end before it touches files.
    const std::unique_ptr<void, decltype(&CloseHandle)> running(
        listing_processes ? nullptr : CreateMutexW(nullptr, FALSE, L"Local\\Velarin.running"), &CloseHandle);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return stop_with(build_failure_text, 1);
    Win32Os os;

    auto resources = os.resource_folder();
    if (!resources) return stop_with(resources.error(), 1);
    auto loader = WebView2Loader::open(resources.value());
    if (!loader) return stop_with(loader.error(), missing_loader_exit_code);
    if (auto runtime = loader.value().check_runtime(); !runtime) {
        return stop_with(runtime.error(), missing_runtime_exit_code);
    }

    auto context = build_context(os, embedded_config_text());
    if (!context) return stop_with(context.error(), 1);
    const AppConfig& config = context.value().config;
    auto data = os.local_data_folder();
    const std::filesystem::path user_data = (data ? *data : resources.value()) / config.identifier / "web";
    if (listing_processes) return list_engine_processes(loader.value(), user_data);

    // Asked for, the demo tables play as `make run` plays them on Linux; they start before the service so that it
    // finds their windows at once. Without them (or where they cannot start) Velarin runs all the same.
    std::unique_ptr<Win32Demo> demo;
    if (playing_demo && data) {
        auto started = Win32Demo::start(resources.value() / "desktop-service", *data / "Velarin" / "demo",
                                        Runtime().port, std::chrono::seconds(60));
        if (started) demo = std::move(started.value());
    }

    auto shell = Win32Shell::create(config, embedded_assets());
    if (!shell) return stop_with(build_failure_text, 1);
    auto windows = make_win32_native_windows();
    App app(config, *shell.value(), os, windows.get(), [&]() -> Result<std::unique_ptr<UpdateComponent>> {
        auto data = os.local_data_folder();
        if (!data) return fail("unknown path");
        return make_windows_update_component(resources.value(), *data / "Velarin" / "updates", config.version);
    });
    shell.value()->set_events(app);

    bool started = false;
    bool ended = false;
    shell.value()->set_session_end([&] {
        if (started && !ended) app.on_exit();
        ended = true;
    });
    std::string failure;
    int failure_code = 0;
    // Without its main window the application is nothing: say why and end with a code that tells it.
    shell.value()->set_view_failure([&](const std::string& label, const std::string& text) {
        if (label != config.main_window.label || !failure.empty()) return;
        failure = main_view_failure_text(text);
        failure_code = main_view_exit_code;
        shell.value()->request_exit(failure_code);
    });
    shell.value()->set_environment_factory([&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
        return loader.value().create_environment(user_data, completed);
    });
    auto environment_ready = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(result) || environment == nullptr) {
                failure = unusable_runtime_text(result);
                failure_code = missing_runtime_exit_code;
                shell.value()->request_exit(failure_code);
                return S_OK;
            }
            shell.value()->set_environment(environment);
            if (auto created = shell.value()->create_window(config.main_window); !created) {
                failure = main_view_failure_text(created.error());
                failure_code = main_view_exit_code;
                shell.value()->request_exit(failure_code);
                return S_OK;
            }
            started = true;
            if (auto setup = app.setup(); !setup) {
                failure = setup.error();
                failure_code = 1;
                shell.value()->request_exit(failure_code);
            }
            return S_OK;
        });
    const HRESULT requested = loader.value().create_environment(user_data, environment_ready.Get());
    if (FAILED(requested)) {
        return stop_with(requested == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? std::string(missing_runtime_text)
                                                                               : unusable_runtime_text(requested),
                         missing_runtime_exit_code);
    }

    int code = shell.value()->run();
    if (started && !ended) app.on_exit();
    ended = true;
    if (!failure.empty()) return stop_with(failure, failure_code);
    return code;
}
