// Stands in for WebView2Loader.dll beside a copy of velarin.exe, so the program's start runs past the runtime
// check under Wine: it reports a runtime, and its environment lists four engine processes and refuses, a moment
// later, every web view asked of it (as a runtime that cannot draw would). With VELARIN_FAKE_ENGINE=waiting the
// views never arrive instead, and Velarin runs with its main window until it is closed.
#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "webview2_fakes.hpp"

using velarin::co_task_copy;
using velarin::ComPtr;
using velarin::testing::FakeEnvironment;
using velarin::testing::FakeProcessInfo;

namespace {

struct RefusingEnvironment : FakeEnvironment {
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        FakeEnvironment::CreateCoreWebView2Controller(parent, handler);
        const char* mode = std::getenv("VELARIN_FAKE_ENGINE");
        if (mode != nullptr && std::string_view(mode) == "waiting") return S_OK;
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            auto& self = instance();
            for (auto& waiting : self.pending) waiting->Invoke(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr);
            self.pending.clear();
        });
        return S_OK;
    }
    static RefusingEnvironment& instance() {
        static RefusingEnvironment environment;
        return environment;
    }
};

ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environment_waiting;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    *version = co_task_copy(L"130.0.2849.80");
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
    auto& environment = RefusingEnvironment::instance();
    const std::pair<COREWEBVIEW2_PROCESS_KIND, INT32> processes[] = {{COREWEBVIEW2_PROCESS_KIND_RENDERER, 4101},
                                                                     {COREWEBVIEW2_PROCESS_KIND_BROWSER, 4100},
                                                                     {COREWEBVIEW2_PROCESS_KIND_GPU, 4102},
                                                                     {COREWEBVIEW2_PROCESS_KIND_RENDERER, 4103}};
    environment.processes.processes.clear();
    for (const auto& [kind, id] : processes) {
        FakeProcessInfo info;
        info.kind = kind;
        info.id = id;
        environment.processes.processes.push_back(info);
    }
    // Answered from the message loop, as the runtime does.
    environment_waiting = completed;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        auto waiting = std::move(environment_waiting);
        waiting->Invoke(S_OK, &RefusingEnvironment::instance());
    });
    return S_OK;
}
