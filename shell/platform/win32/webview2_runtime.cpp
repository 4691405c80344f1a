/*
 * Loads WebView2Loader.dll from a given folder, asks it for an installed runtime and starts the
 * environment. WebView2Loader::open has to come first: it resolves the two entry points that
 * check_runtime and create_environment call. The environment receives an options object
 * implemented here, whose starting values already hold the shared renderer switch. Once an
 * environment exists, engine_process_listing turns its process list into text. Failures mostly
 * travel as French sentences in a Result, while create_environment returns the raw HRESULT.
 */
#include "webview2_runtime.hpp"

#include <map>
#include <vector>

#include "win32_text.hpp"

namespace velarin {

namespace {

// 0x80070002, the loader's answer when no runtime is installed; check_runtime uses it to choose
// between "install" and "reinstall".
constexpr HRESULT runtime_not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The options of the one environment (the SDK's own options class needs WRL, which mingw lacks).
class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return keep(arguments_, value); }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return keep(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return keep(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        single_sign_on_ = value;
        return S_OK;
    }

private:
    // The caller gets its own copy to free with CoTaskMemFree, so later changes to the field do
    // not reach it.
    static HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
        if (value == nullptr) return E_POINTER;
        *value = co_task_copy(text);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    // A null text is stored as an empty one, because assigning a null pointer to a std::wstring is
    // undefined.
    static HRESULT keep(std::wstring& field, LPCWSTR value) {
        field = value ? value : L"";
        return S_OK;
    }

    // put_AdditionalBrowserArguments replaces this text whole, so a caller that sets other
    // arguments must repeat the switch to keep it.
    std::wstring arguments_ = shared_renderer_arguments;
    std::wstring language_;
    std::wstring target_version_ = VELARIN_WEBVIEW2_TARGET_VERSION;
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

std::string unusable_runtime_text(HRESULT result) {
    return "Velarin ne peut pas démarrer : le runtime Microsoft Edge WebView2 n'a pas pu être lancé (" +
           windows_error_text(static_cast<std::uint32_t>(result)) +
           "). Réinstallez « Microsoft Edge WebView2 Runtime », puis relancez Velarin.";
}

// Groups first, then prints: the map orders the lines by the numeric value of the kind, and
// identifiers keep the collection's order. An empty collection gives an empty text, not a failure.
Result<std::string> engine_process_listing(ICoreWebView2Environment& environment) {
    ComPtr<ICoreWebView2Environment8> listed;
    if (FAILED(environment.QueryInterface(IID_PPV_ARGS(&listed)))) {
        return fail("Le runtime Microsoft Edge WebView2 installé est trop ancien pour lister ses processus.");
    }
    ComPtr<ICoreWebView2ProcessInfoCollection> processes;
    UINT32 count = 0;
    HRESULT result = listed->GetProcessInfos(&processes);
    if (SUCCEEDED(result)) result = processes->get_Count(&count);
    std::map<COREWEBVIEW2_PROCESS_KIND, std::vector<INT32>> by_kind;
    // The first failing call ends the loop and its code stays in result, so a partial list is
    // never returned.
    for (UINT32 index = 0; SUCCEEDED(result) && index < count; ++index) {
        ComPtr<ICoreWebView2ProcessInfo> process;
        COREWEBVIEW2_PROCESS_KIND kind{};
        INT32 id = 0;
        result = processes->GetValueAtIndex(index, &process);
        if (SUCCEEDED(result)) result = process->get_Kind(&kind);
        if (SUCCEEDED(result)) result = process->get_ProcessId(&id);
        if (SUCCEEDED(result)) by_kind[kind].push_back(id);
    }
    if (FAILED(result)) {
        return fail("La liste des processus du moteur WebView2 est illisible (" +
                    windows_error_text(static_cast<std::uint32_t>(result)) + ").");
    }
    static const std::map<COREWEBVIEW2_PROCESS_KIND, const char*> names = {
        {COREWEBVIEW2_PROCESS_KIND_BROWSER, "navigateur"},
        {COREWEBVIEW2_PROCESS_KIND_RENDERER, "rendu"},
        {COREWEBVIEW2_PROCESS_KIND_UTILITY, "utilitaire"},
        {COREWEBVIEW2_PROCESS_KIND_SANDBOX_HELPER, "assistant du bac à sable"},
        {COREWEBVIEW2_PROCESS_KIND_GPU, "GPU"},
        {COREWEBVIEW2_PROCESS_KIND_PPAPI_PLUGIN, "module PPAPI"},
        {COREWEBVIEW2_PROCESS_KIND_PPAPI_BROKER, "courtier PPAPI"},
    };
    std::string listing;
    for (const auto& [kind, ids] : by_kind) {
        auto name = names.find(kind);
        // A kind missing from the table still gets its line: kind 42 with process 5200 reads
        // "autre (42) : 1 (5200)".
        listing += name != names.end() ? name->second : "autre (" + std::to_string(static_cast<int>(kind)) + ")";
        listing += " : " + std::to_string(ids.size()) + " (";
        for (std::size_t i = 0; i < ids.size(); ++i) listing += (i ? ", " : "") + std::to_string(ids[i]);
        listing += ")\n";
    }
    return listing;
}

std::string main_view_failure_text(const std::string& detail) {
    return "Velarin doit s'arrêter : le runtime Microsoft Edge WebView2 n'a pas pu afficher la fenêtre principale (" +
           detail + "). Réinstallez « Microsoft Edge WebView2 Runtime », puis relancez Velarin.";
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // The object starts with one reference, which Attach takes over; assigning the raw pointer
    // would add a second that nobody releases.
    options.Attach(new EnvironmentOptions());
    return options;
}

Result<WebView2Loader> WebView2Loader::open(const std::filesystem::path& folder) {
    WebView2Loader loader;
    // By full path only: a loader found anywhere else on the search path is not ours.
    const std::wstring path = (folder / L"WebView2Loader.dll").wstring();
    // The altered search path lets the DLL's own dependencies resolve from its folder. Windows
    // defines the flag for absolute paths, so folder must be absolute.
    loader.module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader.module_ == nullptr) return fail(std::string(missing_loader_text));
    loader.create_ = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(loader.module_, "CreateCoreWebView2EnvironmentWithOptions")));
    loader.version_ = reinterpret_cast<RuntimeVersion>(
        reinterpret_cast<void*>(GetProcAddress(loader.module_, "GetAvailableCoreWebView2BrowserVersionString")));
    // A loader returned from here has both pointers set, and the other methods call them without a
    // check.
    if (loader.create_ == nullptr || loader.version_ == nullptr) return fail(std::string(missing_loader_text));
    return loader;
}

Result<void> WebView2Loader::check_runtime() const {
    LPWSTR version = nullptr;
    const HRESULT result = version_(nullptr, &version);
    const bool found = SUCCEEDED(result) && version != nullptr;
    CoTaskMemFree(version);
    if (found) return {};
    // Success without a version text counts as not installed too. Another failure, such as
    // 0x80070005 (access denied), gets the reinstall text.
    if (SUCCEEDED(result) || result == runtime_not_found) return fail(std::string(missing_runtime_text));
    return fail(unusable_runtime_text(result));
}

HRESULT WebView2Loader::create_environment(
    const std::filesystem::path& user_data,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) const {
    ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options();
    // The null folder selects the installed runtime. The result covers just the start of the work:
    // the environment itself reaches `completed` later, through the calling thread's message loop.
    return create_(nullptr, user_data.wstring().c_str(), options.Get(), completed);
}

}  // namespace velarin
