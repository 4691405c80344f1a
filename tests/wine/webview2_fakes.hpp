/*
 * Provides in-memory COM objects that tests pass to the shell's handlers in place of the runtime's
 * own. Setters mostly record what they receive in public fields, and getters hand out fields that
 * a test can fill beforehand. The environment queues creation handlers instead of answering them;
 * a test then completes them with a controller or composition it owns, which leads on to the view,
 * its settings and the registered event handlers. Events are raised by invoking those stored
 * handlers with one of the argument fakes. Pointers handed out refer to members or test-owned
 * objects, so the owners must outlive their users.
 */
#pragma once
// Fakes of the WebView2 interfaces the shell's handlers use (they are plain abstract classes). Each lives on the
// test's stack: references are counted but never free it.
#include <functional>
#include <string>
#include <vector>

#include "webview2_com.hpp"
#include "webview2_stubs.hpp"

namespace velarin::testing {

template <typename I>
struct Fake : I {
    // Starts at 1 for the test's own hold. Balanced AddRef and Release calls bring it back to 1,
    // so another value after a run shows a reference kept or released too often.
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(I))) {
            *out = static_cast<I*>(this);
            // By COM rules a pointer returned here carries a reference that the caller releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

// A GET request without a body: the test sets the address, and get_Content succeeds with a null
// stream. Strings go out as fresh copies because WebView2 callers free them with CoTaskMemFree.
struct FakeRequest : Fake<ICoreWebView2WebResourceRequest> {
    std::wstring uri;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = co_task_copy(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override {
        *out = co_task_copy(L"GET");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
        *out = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
};

struct FakeResponse : Fake<ICoreWebView2WebResourceResponse> {
    ComPtr<IStream> content;
    int status = 0;
    std::wstring reason;
    // The header text exactly as given when the response was created. Tests read it from this
    // field, since get_Headers is not implemented.
    std::wstring headers;
    HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override { return content.CopyTo(out); }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* in) override {
        content = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
        *out = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int in) override {
        status = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override {
        *out = co_task_copy(reason);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR in) override {
        reason = in;
        return S_OK;
    }

    // Collects the whole content stream in chunks of up to 4096 bytes until a read fails or brings
    // nothing; a 5000-byte body can arrive as 4096 and then 904. Without a stream the result is
    // empty.
    std::string body() const {
        std::string bytes;
        if (!content) return bytes;
        // Rewinds first, so the full body comes back even if the stream was read before. The
        // position is part of the stream, so it stands at the end afterwards for its other users.
        content->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        char buffer[4096];
        ULONG read = 0;
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
        return bytes;
    }
};

struct FakeResourceRequested : Fake<ICoreWebView2WebResourceRequestedEventArgs> {
    FakeRequest request;
    // Held without a reference, so it is valid only while the response object lives; for one made
    // by FakeEnvironment, that is as long as the environment. Still null after the handler has run
    // means that it supplied no response.
    ICoreWebView2WebResourceResponse* response = nullptr;
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        request.AddRef();
        *out = &request;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
        *out = response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* in) override {
        response = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
        *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
        return S_OK;
    }
};

struct FakeSettings : Stub<ICoreWebView2Settings3> {
    // Both switches start as TRUE, so a test that finds FALSE knows the shell turned them off. The
    // other settings are accepted without being kept.
    BOOL context_menus = TRUE;
    BOOL accelerator_keys = TRUE;
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL in) override {
        context_menus = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL in) override {
        accelerator_keys = in;
        return S_OK;
    }
};

// The page of a fake controller: remembers where it was sent and its process-failure handler.
struct FakeView : Stub<ICoreWebView2> {
    FakeSettings settings;
    // Addresses in the order they were requested. Navigate loads nothing and raises no event.
    std::vector<std::wstring> navigations;
    ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        settings.AddRef();
        *out = &settings;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        navigations.emplace_back(uri);
        return S_OK;
    }
    // Keeps just the latest handler and leaves the registration token unwritten. A test simulates
    // a crash by invoking process_failed with a FakeProcessFailed.
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken*) override {
        process_failed = handler;
        return S_OK;
    }
};

struct FakeProcessFailed : Stub<ICoreWebView2ProcessFailedEventArgs> {
    // Defaults to a renderer that exited; set another kind before invoking the handler to exercise
    // its other branches.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
        *out = kind;
        return S_OK;
    }
};

// A controller with its page; what the shell told it is kept for the test to read.
struct FakeController : Stub<ICoreWebView2Controller2> {
    FakeView view;
    // Null until the environment completes the request, which fills in the window that was asked
    // for.
    HWND parent = nullptr;
    // The full history rather than the last state, so repeated calls and their order can be
    // checked.
    std::vector<BOOL> visibility;
    int position_notices = 0;
    bool closed = false;
    bool parent_alive_at_close = false;
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL in) override {
        visibility.push_back(in);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        ++position_notices;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Measures only the first Close. A second one, made after the window was destroyed, would
        // otherwise turn a correct true into false. A parent that was never set counts as not
        // alive.
        if (!closed) parent_alive_at_close = IsWindow(parent) != FALSE;
        closed = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
        view.AddRef();
        *out = &view;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR in) override {
        background = in;
        return S_OK;
    }
};

struct ForwardedInput {
    COREWEBVIEW2_MOUSE_EVENT_KIND kind;
    COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS keys;
    UINT32 data;
    POINT point;
    // POINT has no equality operator of its own, so its coordinates are compared one by one.
    bool operator==(const ForwardedInput& other) const {
        return kind == other.kind && keys == other.keys && data == other.data && point.x == other.point.x &&
               point.y == other.point.y;
    }
};

// A composition controller: the pointer input it was sent, and its controller as the other face of one view.
struct FakeComposition : Stub<ICoreWebView2CompositionController> {
    FakeController controller;
    std::vector<ForwardedInput> inputs;
    ComPtr<IUnknown> root_visual;
    ComPtr<ICoreWebView2CursorChangedEventHandler> cursor_changed;
    // What get_Cursor reports. To simulate a change, a test sets this first and then invokes
    // cursor_changed, whose handler can ask for the new value.
    HCURSOR cursor = nullptr;
    // Sends requests for the controller interfaces to the inner controller, so the shell can get
    // from the composition to its controller as with the real object. The reference is then
    // counted on the controller, not on the composition.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (IsEqualIID(id, IID_ICoreWebView2Controller) || IsEqualIID(id, IID_ICoreWebView2Controller2)) {
            return controller.QueryInterface(id, out);
        }
        return Stub<ICoreWebView2CompositionController>::QueryInterface(id, out);
    }
    HRESULT STDMETHODCALLTYPE put_RootVisualTarget(IUnknown* in) override {
        root_visual = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND kind,
                                             COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS keys, UINT32 data,
                                             POINT point) override {
        inputs.push_back({kind, keys, data, point});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cursor(HCURSOR* out) override {
        *out = cursor;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_CursorChanged(ICoreWebView2CursorChangedEventHandler* handler,
                                                EventRegistrationToken*) override {
        cursor_changed = handler;
        return S_OK;
    }
};

struct FakeProcessInfo : Stub<ICoreWebView2ProcessInfo> {
    INT32 id = 0;
    COREWEBVIEW2_PROCESS_KIND kind = COREWEBVIEW2_PROCESS_KIND_BROWSER;
    HRESULT STDMETHODCALLTYPE get_ProcessId(INT32* out) override {
        *out = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_PROCESS_KIND* out) override {
        *out = kind;
        return S_OK;
    }
};

struct FakeProcessInfos : Stub<ICoreWebView2ProcessInfoCollection> {
    // GetValueAtIndex hands out pointers into this vector. Fill it before the shell asks for the
    // list: growing or clearing it while such a pointer is in use would leave that pointer
    // dangling.
    std::vector<FakeProcessInfo> processes;
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
        *out = static_cast<UINT32>(processes.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ProcessInfo** out) override {
        // With four processes the valid indexes are 0 to 3, and 4 is refused.
        if (index >= processes.size()) return E_INVALIDARG;
        processes[index].AddRef();
        *out = &processes[index];
        return S_OK;
    }
};

// An environment whose responses are FakeResponse objects, and whose web views are created only on demand:
// by default a controller is asked for and never arrives, as when the runtime is still starting.
struct FakeEnvironment : Stub<ICoreWebView2Environment8> {
    // The single response that every CreateWebResourceResponse call fills and returns. A new call
    // overwrites the previous content, status and headers, so a test must look at one answer
    // before triggering the next.
    FakeResponse response;
    FakeProcessInfos processes;
    // Set to a failure code, it makes both creation calls fail at once: the parent window is still
    // recorded, but the handler is not queued and so is not invoked later.
    HRESULT controller_result = S_OK;
    // Grows with each request and is not shortened on completion, unlike pending; the difference
    // in length tells which request is the oldest still waiting.
    std::vector<HWND> controller_requests;
    std::vector<ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>> pending;
    std::vector<HWND> composition_requests;
    std::vector<ComPtr<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler>> pending_compositions;

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        controller_requests.push_back(parent);
        if (SUCCEEDED(controller_result)) pending.emplace_back(handler);
        return controller_result;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
        HWND parent, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) override {
        composition_requests.push_back(parent);
        if (SUCCEEDED(controller_result)) pending_compositions.emplace_back(handler);
        return controller_result;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** out) override {
        response.content = content;
        response.status = status;
        response.reason = reason;
        response.headers = headers;
        response.AddRef();
        *out = &response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override {
        *out = co_task_copy(L"0");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                             EventRegistrationToken*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection** out) override {
        processes.AddRef();
        *out = &processes;
        return S_OK;
    }

    // Hands the oldest waiting windowed request its controller.
    void complete_controller(FakeController& controller) {
        // After three requests and one completion, two handlers wait and 3 - 2 = 1 picks the
        // second parent. This relies on each recorded request having queued its handler, so
        // refused requests must not be mixed in. With nothing waiting the index equals the size,
        // and at() throws before front() is reached.
        controller.parent = controller_requests.at(controller_requests.size() - pending.size());
        auto handler = pending.front();
        // Taken off the queue before it is invoked, so a handler that asks for another view
        // meanwhile finds the queue consistent. The local copy keeps the handler alive during the
        // call.
        pending.erase(pending.begin());
        handler->Invoke(S_OK, &controller);
    }
    // Works like complete_controller on the composition queue. The parent goes to the inner
    // controller, where Close checks it, while the handler receives the composition and reaches
    // the controller through QueryInterface.
    void complete_composition(FakeComposition& composition) {
        composition.controller.parent =
            composition_requests.at(composition_requests.size() - pending_compositions.size());
        auto handler = pending_compositions.front();
        pending_compositions.erase(pending_compositions.begin());
        handler->Invoke(S_OK, &composition);
    }
};

// A navigation started by neither the user nor a redirect. The test sets the address, invokes the
// handler and reads cancelled to see whether the navigation was stopped.
struct FakeNavigationStarting : Fake<ICoreWebView2NavigationStartingEventArgs> {
    std::wstring uri;
    BOOL cancelled = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = co_task_copy(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        *out = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
        *out = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
        *out = cancelled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL in) override {
        cancelled = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
        *out = 1;
        return S_OK;
    }
};

struct FakeNewWindowRequested : Fake<ICoreWebView2NewWindowRequestedEventArgs> {
    BOOL handled = FALSE;
    // Stays null unless the handler supplies a view. Together with handled set to TRUE, null means
    // that WebView2 would open no window at all.
    ICoreWebView2* new_window = nullptr;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = co_task_copy(L"http://velarin.localhost/");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* in) override {
        new_window = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
        *out = new_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL in) override {
        handled = in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
        *out = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        *out = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
};

// Carries a message as its sender's address and its JSON text, both set by the test, so a
// handler's check of the source can be tried with different origins.
struct FakeWebMessage : Fake<ICoreWebView2WebMessageReceivedEventArgs> {
    std::wstring source;
    std::wstring json;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
        *out = co_task_copy(source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
        *out = co_task_copy(json);
        return S_OK;
    }
    // Fails the way WebView2 does for a message that is not a plain string, so a handler has to
    // take the JSON form to get at the content.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
        *out = nullptr;
        return E_INVALIDARG;
    }
};

}  // namespace velarin::testing
