// Velarin on Windows: the start-up sequence, then the message loop, then the application-end rule. A missing
// WebView2 loader or runtime ends the start with a message that says what to install, and a non-zero code.
#include <windows.h>

#include <objbase.h>

#include "app.hpp"
#include "assets.hpp"
#include "web_content.hpp"
#include "webview2_runtime.hpp"
#include "win32_native_windows.hpp"
#include "win32_os.hpp"
#include "win32_shell.hpp"
#include "win32_text.hpp"
#include "win32_updates.hpp"

using namespace velarin;

namespace {

int stop_with(std::string_view text, int code) {
    MessageBoxW(nullptr, to_wide(std::string(text)).c_str(), L"Velarin", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Every position and size the pages send is in physical pixels.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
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
    auto data = os.local_data_folder();
    const std::filesystem::path user_data = (data ? *data : resources.value()) / config.identifier / "web";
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
                failure = std::string(build_failure_text) + ": " + created.error();
                failure_code = 1;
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
