#pragma once
// WebView2 with mingw-w64: the COM pieces MSVC builds get from WRL, written for our handlers.
#include <windows.h>

#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "WebView2.h"

// mingw's __uuidof(T) is the template __mingw_uuidof<T>(); WebView2.h defines every IID_ but no specialisation,
// so the build generates one per interface from the header (without them, ComPtr::As fails at link time).
#define VELARIN_WEBVIEW2_UUIDOF(T)            \
    template <>                               \
    inline const GUID& __mingw_uuidof<T>() {  \
        return IID_##T;                       \
    }                                         \
    template <>                               \
    inline const GUID& __mingw_uuidof<T*>() { \
        return IID_##T;                       \
    }
#include "webview2_uuidof.hpp"
#undef VELARIN_WEBVIEW2_UUIDOF

namespace velarin {

using Microsoft::WRL::ComPtr;

// IUnknown for a COM object implementing the one interface I; Derived is freed with its last reference.
template <typename Derived, typename I>
class ComObject : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(I))) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

// One COM object per handler interface I: an Invoke that calls a std::function.
template <typename I, typename... Args>
class ComHandler final : public ComObject<ComHandler<I, Args...>, I> {
public:
    explicit ComHandler(std::function<HRESULT(Args...)> call) : call_(std::move(call)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return call_(args...); }

private:
    std::function<HRESULT(Args...)> call_;
};

// A copy of text that the receiver frees with CoTaskMemFree, as COM out-parameters are; null when out of memory.
inline LPWSTR co_task_copy(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

template <typename I, typename Method>
struct ComHandlerFor;
template <typename I, typename... Args>
struct ComHandlerFor<I, HRESULT (STDMETHODCALLTYPE I::*)(Args...)> {
    using type = ComHandler<I, Args...>;
};

// make_handler<ICoreWebView2XxxHandler>(lambda): the argument types come from I::Invoke.
template <typename I, typename F>
ComPtr<I> make_handler(F&& call) {
    ComPtr<I> handler;
    handler.Attach(new typename ComHandlerFor<I, decltype(&I::Invoke)>::type(std::forward<F>(call)));
    return handler;
}

// A text out-parameter that the callee allocated with CoTaskMemAlloc.
class CoTaskText {
public:
    CoTaskText() = default;
    ~CoTaskText() { CoTaskMemFree(text_); }
    CoTaskText(const CoTaskText&) = delete;
    CoTaskText& operator=(const CoTaskText&) = delete;
    LPWSTR* out() { return &text_; }
    const wchar_t* get() const { return text_ ? text_ : L""; }

private:
    LPWSTR text_ = nullptr;
};

}  // namespace velarin
