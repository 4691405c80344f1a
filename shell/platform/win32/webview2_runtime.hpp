#pragma once
// WebView2Loader.dll beside the executable, the WebView2 runtime it finds on the system, and the one
// environment that every window of the application shares.
#include <windows.h>

#include <filesystem>
#include <string>

#include "result.hpp"
#include "webview2_com.hpp"

namespace velarin {

inline constexpr int missing_loader_exit_code = 2;
inline constexpr int missing_runtime_exit_code = 3;
inline constexpr int main_view_exit_code = 4;

inline constexpr std::string_view missing_loader_text =
    "Velarin ne peut pas démarrer : le fichier WebView2Loader.dll manque dans le dossier de Velarin. "
    "Réinstallez Velarin pour le remettre en place.";
inline constexpr std::string_view missing_runtime_text =
    "Velarin ne peut pas démarrer : le runtime Microsoft Edge WebView2 n'est pas installé sur cet ordinateur. "
    "Installez « Microsoft Edge WebView2 Runtime » (programme d'installation Evergreen de Microsoft), "
    "puis relancez Velarin.";

// The text for a runtime that exists but cannot be started.
std::string unusable_runtime_text(HRESULT result);

// The engine's processes by kind, one line each with their identifiers ("rendu : 2 (4101, 4103)"), from the
// environment's own list; every view of the application shares them.
Result<std::string> engine_process_listing(ICoreWebView2Environment& environment);

// The text for a main window whose web view cannot be made or made anew; the detail is the system's.
std::string main_view_failure_text(const std::string& detail);

class WebView2Loader {
public:
    // Fails with missing_loader_text when the DLL is absent or is not a WebView2 loader.
    static Result<WebView2Loader> open(const std::filesystem::path& folder);

    // Fails with missing_runtime_text when no runtime is installed, with the unusable text on other errors.
    Result<void> check_runtime() const;

    // One environment, its data in user_data; every view shares its browser and, per site, its renderer.
    HRESULT create_environment(const std::filesystem::path& user_data,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) const;

private:
    using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using RuntimeVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

    HMODULE module_ = nullptr;  // kept loaded for the life of the process
    CreateEnvironment create_ = nullptr;
    RuntimeVersion version_ = nullptr;
};

// What the process would otherwise start with: one renderer per view. All our pages are one site.
inline constexpr wchar_t shared_renderer_arguments[] = L"--process-per-site";

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace velarin
