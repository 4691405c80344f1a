/*
 * Runs the application's top-level windows, each hosting a WebView2 page, and the message loop
 * that serves them. Each window has a Window record in windows_, keyed by label, which
 * window_procedure reaches through the pointer in GWLP_USERDATA. create_window makes the HWND and
 * requests a view; the controller arrives later in a callback, and attach_view then sets up
 * events, script and first page. Other threads hand work over through post_to_loop. After a
 * browser or renderer failure the views are closed and requested again, and a destroyed window
 * ends in forget, which drops its record.
 */
#include "win32_shell.hpp"

#include <windows.h>

#include <shellapi.h>

#include "bridge_script.hpp"
#include "json.hpp"
#include "pointer_forwarding.hpp"
#include "web_content.hpp"
#include "webview2_com.hpp"
#include "win32_text.hpp"

namespace velarin {

std::string_view webview2_transport_text();  // generated from webview2_transport.js

namespace {

constexpr wchar_t window_class[] = L"VelarinWindow";
constexpr wchar_t loop_class[] = L"VelarinLoop";
// WM_APP opens the range reserved for applications, so no system message shares this number. Its
// lparam carries an owning pointer to a std::function.
constexpr UINT task_message = WM_APP + 1;

HWND to_hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }
NativeHandle handle_of(HWND window) { return static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(window)); }

Error no_window(const std::string& label) { return fail("window `" + label + "` not found"); }
// Reads the thread's last error, so call it before any other system call can replace that value.
Error system_failure(const std::string& what) { return fail(what + ": " + windows_error_text(GetLastError())); }

struct Styles {
    DWORD style;
    DWORD extended;
};

// A transparent window hosts its view visually and has no redirection surface: its transparent pixels show
// the windows behind it (a windowed view would show the host's own surface; a layered host breaks the view).
// The pointer passes only where the window region leaves it out.
Styles styles_for(const WindowAttributes& a) {
    // WS_CLIPCHILDREN keeps the host from painting over a windowed view, which is a child window.
    DWORD style = (a.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP) | WS_CLIPCHILDREN;
    // The maximise button goes together with the sizing border, since maximising would also change
    // the size. Caption, system menu and minimise button stay.
    if (a.decorations && !a.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    DWORD extended = 0;
    if (!a.focusable) extended |= WS_EX_NOACTIVATE;
    // A tool window has no taskbar button and does not appear in the Alt+Tab list either.
    if (!a.taskbar) extended |= WS_EX_TOOLWINDOW;
    if (a.transparent) extended |= WS_EX_NOREDIRECTIONBITMAP;
    return {style, extended};
}

// A crashed renderer takes its views' pages with it; other processes come back on their own.
bool loses_the_page(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    return kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
}

// The origin of a client rectangle is 0,0, so right and bottom are its width and height. If the
// call fails the rectangle stays empty.
RECT client_rect(HWND window) {
    RECT bounds{};
    GetClientRect(window, &bounds);
    return bounds;
}

}  // namespace

// Owned by windows_ through a unique_ptr, so its address stays fixed while the map changes. The
// HWND stores that address from WM_NCCREATE until WM_NCDESTROY or the shell's destructor clears
// it.
struct Win32Shell::Window {
    Win32Shell* shell = nullptr;
    std::string label;
    std::string url;
    HWND hwnd = nullptr;
    bool decorated = true;
    bool focusable = true;
    bool transparent = false;  // visually hosted
    bool focus_at_start = false;
    bool announced = false;        // only a window the shell created counts as destroyed later
    unsigned view_generation = 0;  // a view asked for before the last recreation is not this window's any more
    // Null until the asynchronous request completes and again after close_view, so code outside
    // attach_view has to test it before use.
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2CompositionController> composition;
    CompositionTree tree;
    PointerTracking pointer;
    // The last shape reported by a composition view. While it is null, WM_SETCURSOR shows the
    // arrow.
    HCURSOR cursor = nullptr;
    ComPtr<ICoreWebView2> view;

    // Before the window goes: a controller outliving its window leaves the engine drawing into nothing.
    void close_view() {
        // A second call finds everything empty and does nothing, which matters because WM_DESTROY
        // and forget both close the view of the same window.
        if (controller) controller->Close();
        controller.Reset();
        composition.Reset();
        view.Reset();
        tree = {};
    }
};

// Holds the message window and the environment all views share. The procedures are static because
// Windows calls them without an object; they find their state through the message or the HWND.
struct Win32Shell::Parts {
    HWND loop_window = nullptr;
    ComPtr<ICoreWebView2Environment> environment;

    static LRESULT CALLBACK loop_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == task_message) {
            // Takes over the function that post_to_loop allocated and frees it once the task has
            // run.
            std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
            (*task)();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        // lpCreateParams is the record passed by create_window. Storing it here lets the creation
        // messages that follow find it. The message still falls through to DefWindowProcW, whose
        // result lets creation go on.
        if (message == WM_NCCREATE) {
            auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
        }
        auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The slot is empty for messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, and
        // for those that come after it has been cleared.
        if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        // A composition view has no window of its own and gets no mouse input from the system, so
        // the host passes it on. A windowed view receives its input directly.
        if (window->composition &&
            forward_mouse(hwnd, *window->composition.Get(), window->pointer, message, wparam, lparam)) {
            return 0;
        }
        switch (message) {
            case WM_MOUSEACTIVATE:
                // WS_EX_NOACTIVATE alone is not honoured on every click path; this answer is.
                if (!window->focusable) return MA_NOACTIVATE;
                break;
            case WM_SETCURSOR:
                // Only the client area takes the page's cursor; over the frame the default
                // handling still shows the sizing arrows. TRUE stops further processing, which
                // would set the class cursor.
                if (window->composition && LOWORD(lparam) == HTCLIENT) {
                    SetCursor(window->cursor ? window->cursor
                                             : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
                    return TRUE;
                }
                break;
            case WM_SIZE:
                // The view does not follow the size of its host by itself.
                if (window->controller) window->controller->put_Bounds(client_rect(hwnd));
                return 0;
            case WM_MOVE:
                // The engine needs this to keep its popups and the page's screen coordinates in
                // step with the window.
                if (window->controller) window->controller->NotifyParentWindowPositionChanged();
                return 0;
            case WM_SHOWWINDOW:
                // Also when the owner is minimised or restored; a hidden view is throttled by the engine.
                if (window->controller) window->controller->put_IsVisible(wparam ? TRUE : FALSE);
                break;
            case WM_SETFOCUS:
                // Passes the keyboard on to the page; otherwise keystrokes would stay with the
                // host window.
                if (window->controller && window->focusable) {
                    window->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                }
                return 0;
            case WM_DPICHANGED: {
                // The overlay manager places overlays in physical pixels; only the main window follows the system.
                if (window->transparent) return 0;
                // The rectangle Windows suggests is already scaled for the new DPI and given in
                // physical screen pixels, so it is applied unchanged.
                const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
                SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            // A zero wparam means the session is not ending after all, so nothing is done.
            case WM_ENDSESSION:
                // Windows may end the process as soon as this returns: the application ends here.
                if (wparam) window->shell->end_session();
                return 0;
            case WM_DESTROY:
                // The parent gets WM_DESTROY before its children are destroyed, so the controller
                // closes while its own child window still exists.
                window->close_view();
                return 0;
            case WM_NCDESTROY: {
                // The slot is cleared first so that later messages no longer reach the record.
                // forget has to come last, because window dangles once it returns.
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
                window->shell->forget(window->label);  // frees window
                return result;
            }
            default:
                break;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

Win32Shell::Win32Shell(const AppConfig& config, std::span<const EmbeddedAsset> assets)
    : config_(config), assets_(assets), parts_(std::make_unique<Parts>()) {}

Win32Shell::~Win32Shell() {
    for (auto& [label, window] : windows_) {
        // Without this, WM_NCDESTROY would call forget, which would erase the very entry the loop
        // stands on. It also means no destroyed event is raised for this window.
        SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, 0);
        window->close_view();
        DestroyWindow(window->hwnd);
    }
    if (parts_->loop_window) DestroyWindow(parts_->loop_window);
}

Result<std::unique_ptr<Win32Shell>> Win32Shell::create(const AppConfig& config, std::span<const EmbeddedAsset> assets) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW loop{};
    loop.cbSize = sizeof loop;
    loop.lpfnWndProc = &Parts::loop_procedure;
    loop.hInstance = instance;
    loop.lpszClassName = loop_class;
    WNDCLASSEXW windows{};
    windows.cbSize = sizeof windows;
    windows.lpfnWndProc = &Parts::window_procedure;
    windows.hInstance = instance;
    windows.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windows.lpszClassName = window_class;
    for (const WNDCLASSEXW* window_class_entry : {&loop, &windows}) {
        // A class left from an earlier create in the same process is reused rather than treated as
        // a failure.
        if (!RegisterClassExW(window_class_entry) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return system_failure("cannot register the window classes");
        }
    }

    std::unique_ptr<Win32Shell> shell(new Win32Shell(config, assets));
    // Windows delivers messages to the thread that created a window, so the thread that calls
    // create must also call run.
    shell->loop_thread_ = std::this_thread::get_id();
    // A message-only window is not shown and gets no broadcasts. Tasks posted to a window, unlike
    // bare thread messages, are still dispatched while a modal loop runs, for example during a
    // move or an open menu.
    shell->parts_->loop_window =
        CreateWindowExW(0, loop_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!shell->parts_->loop_window) return system_failure("cannot create the message window");
    return shell;
}

// Call this before create_window: a window made without an environment gets no view, and this call
// does not request one for it afterwards.
void Win32Shell::set_environment(ICoreWebView2Environment* environment) { parts_->environment = environment; }

int Win32Shell::run() {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error, and both end the loop. The exit code
    // comes from request_exit, not from the message.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exit_code_;
}

// The task runs later even when posted from the loop thread itself. The message carries ownership
// of the copy; if posting fails, the task is freed without having run and the caller is not told.
void Win32Shell::post_to_loop(std::function<void()> task) {
    auto* posted = new std::function<void()>(std::move(task));
    if (!PostMessageW(parts_->loop_window, task_message, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void Win32Shell::run_on_executor(std::function<void()> task) { executor_.run(std::move(task)); }

bool Win32Shell::on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

Result<void> Win32Shell::create_window(const WindowAttributes& a) {
    if (!is_valid_window_label(a.label)) return fail(std::string(invalid_label_text));
    if (windows_.count(a.label) != 0) return fail("a window labelled `" + a.label + "` already exists");
    HWND owner = nullptr;
    if (a.owner) {
        owner = to_hwnd(*a.owner);
        if (!IsWindow(owner)) return fail("owner window " + std::to_string(*a.owner) + " not found");
    }

    const Styles styles = styles_for(a);
    // The configuration gives logical pixels; the process is per-monitor DPI aware, so windows take physical ones.
    const UINT dpi = GetDpiForSystem();
    // At 144 DPI an inner width of 800 becomes 800 * 144 / 96 = 1200 physical pixels.
    RECT outer{0, 0, MulDiv(a.inner_width, static_cast<int>(dpi), 96),
               MulDiv(a.inner_height, static_cast<int>(dpi), 96)};
    // Grows the client rectangle by caption and borders. Left and top turn negative, so the outer
    // size is right minus left and bottom minus top.
    if (a.decorations) AdjustWindowRectExForDpi(&outer, styles.style, FALSE, styles.extended, dpi);
    // Windows chooses the place only for a framed window without an owner; others start at the
    // origin until set_position moves them.
    const int x = (a.decorations && !owner) ? CW_USEDEFAULT : 0;
    const int y = (a.decorations && !owner) ? CW_USEDEFAULT : 0;

    auto record = std::make_unique<Window>();
    Window* w = record.get();
    w->shell = this;
    w->label = a.label;
    w->url = a.url;
    w->decorated = a.decorations;
    w->focusable = a.focusable;
    w->transparent = a.transparent;
    // Kept in the record because it is needed twice: when the window is first shown, and again
    // when the view arrives and can take the focus.
    w->focus_at_start = a.visible && a.focused && a.focusable;
    // Stored before the window exists, because CreateWindowExW already sends messages that reach
    // the record through w. During those messages w->hwnd is still null, so the procedure uses its
    // own hwnd argument. The duplicate check above matters here: a refused emplace would leave w
    // dangling.
    windows_.emplace(a.label, std::move(record));

    // The owner goes in the parent argument of a WS_POPUP: an owned top-level window, never a child.
    w->hwnd = CreateWindowExW(styles.extended, window_class, to_wide(a.title).c_str(), styles.style, x, y,
                              outer.right - outer.left, outer.bottom - outer.top, owner, nullptr,
                              GetModuleHandleW(nullptr), w);
    if (!w->hwnd) {
        Error error = system_failure("cannot create window `" + a.label + "`");
        windows_.erase(a.label);
        return error;
    }
    if (parts_->environment) {
        if (auto requested = request_view(*w); !requested) {
            // This runs WM_NCDESTROY and so forget, which drops the record. Neither w nor the map
            // entry may be used afterwards.
            DestroyWindow(w->hwnd);
            return fail("the web view of window `" + a.label + "` cannot be created: " + requested.error());
        }
    }
    // From here on forget reports the window's destruction; an earlier failure is told by the
    // returned error alone.
    w->announced = true;
    if (a.visible) ShowWindow(w->hwnd, w->focus_at_start ? SW_SHOW : SW_SHOWNOACTIVATE);
    return {};
}

// A transparent window gets a composition controller (visual hosting), any other a windowed one.
Result<void> Win32Shell::request_view(Window& w) {
    const HWND hwnd = w.hwnd;
    // The first request gets number 1. If recreate_view asks again before the answer comes, the
    // record moves on to 2, and the late callback that carries 1 no longer matches and closes its
    // controller.
    const unsigned generation = ++w.view_generation;
    // The window still there, and this still the view it waits for.
    auto current = [this, label = w.label, hwnd, generation]() -> Window* {
        // The lookup starts from copies because the record may be gone by the time a callback
        // runs. The generation alone would not do: a new window under the same label counts from 1
        // again, and the handle tells the two apart.
        auto found = windows_.find(label);
        if (found == windows_.end() || found->second->hwnd != hwnd) return nullptr;
        return found->second->view_generation == generation ? found->second.get() : nullptr;
    };
    HRESULT result = S_OK;
    if (w.transparent) {
        ComPtr<ICoreWebView2Environment3> environment;
        // An engine without this interface cannot host a view visually; the failure then reaches
        // the caller through result.
        result = parts_->environment.As(&environment);
        if (SUCCEEDED(result)) {
            auto completed = make_handler<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler>(
                [this, current](HRESULT outcome, ICoreWebView2CompositionController* composition) -> HRESULT {
                    Window* window = current();
                    if (window == nullptr) {
                        ComPtr<ICoreWebView2Controller> stale;
                        // Nobody will own this late view, so it has to be closed here. Close
                        // belongs to the controller interface, hence the query.
                        if (composition && SUCCEEDED(composition->QueryInterface(IID_PPV_ARGS(&stale)))) {
                            stale->Close();
                        }
                        return S_OK;
                    }
                    ComPtr<ICoreWebView2Controller> controller;
                    if (SUCCEEDED(outcome) && composition)
                        outcome = composition->QueryInterface(IID_PPV_ARGS(&controller));
                    if (FAILED(outcome) || !controller) {
                        view_failed(window->label, windows_error_text(static_cast<std::uint32_t>(outcome)));
                        return S_OK;
                    }
                    // attach_view decides by composition how to host the view, so both members are
                    // set first. The ComPtr members take references of their own, since the
                    // argument is only lent for the call.
                    window->composition = composition;
                    window->controller = controller;
                    attach_view(*window);
                    return S_OK;
                });
            result = environment->CreateCoreWebView2CompositionController(hwnd, completed.Get());
        }
    } else {
        auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this, current](HRESULT outcome, ICoreWebView2Controller* controller) -> HRESULT {
                Window* window = current();
                if (window == nullptr) {
                    if (controller) controller->Close();
                    return S_OK;
                }
                if (FAILED(outcome) || controller == nullptr) {
                    view_failed(window->label, windows_error_text(static_cast<std::uint32_t>(outcome)));
                    return S_OK;
                }
                window->controller = controller;
                attach_view(*window);
                return S_OK;
            });
        result = parts_->environment->CreateCoreWebView2Controller(hwnd, completed.Get());
    }
    // This covers only a request that was refused outright. A later failure arrives in the handler
    // and goes to view_failed.
    if (FAILED(result)) return fail(windows_error_text(static_cast<std::uint32_t>(result)));
    return {};
}

void Win32Shell::view_failed(const std::string& label, const std::string& text) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // The handle is copied out and the failure told first, because DestroyWindow frees the record
    // through WM_NCDESTROY. label may refer into that record, so it is not used after the last
    // line, and callers must not touch the window again either.
    const HWND hwnd = found->second->hwnd;
    if (view_failure_) view_failure_(label, text);
    DestroyWindow(hwnd);
}

// Settings, handlers and the bridge script are put in place before Navigate, since a page already
// loading could miss them. Each early return follows view_failed, after which w no longer exists.
void Win32Shell::attach_view(Window& w) {
    if (FAILED(w.controller->get_CoreWebView2(&w.view))) {
        view_failed(w.label, "the web view has no page");
        return;
    }
    if (w.composition) {
        // A visually hosted view needs a composition tree to draw into. The record keeps the tree
        // until close_view clears it.
        auto tree = attach_composition_(w.hwnd, *w.composition.Get());
        if (!tree) {
            view_failed(w.label, tree.error());
            return;
        }
        w.tree = std::move(tree.value());
    }
    ComPtr<ICoreWebView2Settings> settings;
    // The settings are optional: if they cannot be read, the view goes on with the engine's
    // defaults.
    if (SUCCEEDED(w.view->get_Settings(&settings))) {
        settings->put_IsZoomControlEnabled(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        if (w.transparent) {
            // A HUD over a table: no browser menu on a right click, no browser shortcut (reload, find, print).
            settings->put_AreDefaultContextMenusEnabled(FALSE);
            ComPtr<ICoreWebView2Settings3> keys;
            if (SUCCEEDED(settings.As(&keys))) keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
    }
    if (w.transparent) {
        ComPtr<ICoreWebView2Controller2> controller;
        // The first value is alpha. Without this call the engine paints its opaque default colour
        // behind the page and the window would not look transparent.
        if (SUCCEEDED(w.controller.As(&controller))) controller->put_DefaultBackgroundColor({0, 0, 0, 0});
    }

    // Each registration overwrites the same token, because no handler is removed singly.
    EventRegistrationToken token;
    if (w.composition) {
        w.composition->add_CursorChanged(
            make_handler<ICoreWebView2CursorChangedEventHandler>([this, label = w.label](
                                                                     ICoreWebView2CompositionController* sender,
                                                                     IUnknown*) {
                auto found = windows_.find(label);
                if (found == windows_.end() || sender == nullptr) return S_OK;
                HCURSOR cursor = nullptr;
                if (SUCCEEDED(sender->get_Cursor(&cursor))) found->second->cursor = cursor;
                // WM_SETCURSOR comes only with mouse activity, so a change under a resting pointer
                // is applied at once. The test keeps the shape from changing while the pointer is
                // over another window.
                POINT point{};
                if (GetCursorPos(&point) && WindowFromPoint(point) == found->second->hwnd) SetCursor(cursor);
                return S_OK;
            }).Get(),
            &token);
    }
    w.view->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>([this, label = w.label](
                                                                 ICoreWebView2*,
                                                                 ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            // Not from inside the failing view's own event.
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                post_to_loop([this] { recover_environment(); });
            } else if (loses_the_page(kind)) {
                // Only the label travels with the task, and recreate_view looks it up again,
                // because the window may be gone by then.
                post_to_loop([this, label] { recreate_view(label); });
            }
            return S_OK;
        }).Get(),
        &token);
    // The handler keeps its own reference, because recover_environment resets the shared pointer
    // and may later replace it.
    ComPtr<ICoreWebView2Environment> environment = parts_->environment;
    // WebResourceRequested fires only for addresses that match a registered filter.
    w.view->AddWebResourceRequestedFilter(app_request_filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    w.view->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            [this, environment](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return answer_resource_request(*environment.Get(), *args, assets_, config_.content_security_policy);
            })
            .Get(),
        &token);
    w.view->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>([](ICoreWebView2*,
                                                                     ICoreWebView2NavigationStartingEventArgs* args) {
            return refuse_foreign_navigation(*args);
        }).Get(),
        &token);
    w.view->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>([](ICoreWebView2*,
                                                                     ICoreWebView2NewWindowRequestedEventArgs* args) {
            return refuse_new_window(*args);
        }).Get(),
        &token);
    w.view->add_WindowCloseRequested(
        make_handler<ICoreWebView2WindowCloseRequestedEventHandler>([hwnd = w.hwnd](ICoreWebView2*, IUnknown*) {
            // Posted rather than sent, so the window is not destroyed while its view is still
            // inside this event.
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return S_OK;
        }).Get(),
        &token);
    ComPtr<ICoreWebView2> view = w.view;
    w.view->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>([this, label = w.label, view](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2WebMessageReceivedEventArgs* args) {
            return receive_page_message(
                *args,
                [this, &label](std::string message, std::function<void(std::string)> answer) {
                    if (events_) events_->on_page_message(label, message, std::move(answer));
                },
                [view](const std::wstring& json) { view->PostWebMessageAsJson(json.c_str()); });
        }).Get(),
        &token);

    // The shared page-side bridge, given the window's label, the app's origin and this shell's transport.
    std::string script = "(";
    // The script takes the form (bridge)("label", "origin", transport); so the bridge text must be
    // a function expression and the transport text an expression. to_json_text quotes and escapes
    // the two strings.
    script.append(bridge_script_text());
    script.append(")(").append(to_json_text(w.label)).append(", ").append(to_json_text(to_utf8(app_origin)));
    script.append(", ").append(webview2_transport_text()).append(");");
    // The engine runs this in every new document before the page's own scripts, so the bridge is
    // there when they start.
    w.view->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), nullptr);

    // Sizes announced by WM_SIZE before the controller existed were not passed on, so the view
    // gets the current one here.
    w.controller->put_Bounds(client_rect(w.hwnd));
    // Views made while their window is hidden stay blank unless they learn when it is shown.
    w.controller->put_IsVisible(IsWindowVisible(w.hwnd) ? TRUE : FALSE);
    // The url is relative to the origin and has no leading slash: index.html becomes the origin
    // followed by /index.html.
    w.view->Navigate((std::wstring(app_origin) + L"/" + to_wide(w.url)).c_str());
    if (w.focus_at_start) w.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void Win32Shell::recreate_view(const std::string& label) {
    auto found = windows_.find(label);
    // During a recovery nothing is done here, because its completion recreates the view of every
    // window anyway.
    if (found == windows_.end() || !parts_->environment || recovering_) return;
    Window& w = *found->second;
    // The old controller is closed before request_view raises the generation and asks for a new
    // one in the same window.
    w.close_view();
    if (auto requested = request_view(w); !requested) view_failed(label, requested.error());
}

void Win32Shell::recover_environment() {
    // Several views can report the same browser exit, each posting a task; those that run during a
    // recovery have nothing left to do.
    if (recovering_) return;
    recovering_ = true;
    for (auto& [label, window] : windows_) window->close_view();
    // While this is empty, create_window makes windows without a view. They get theirs when the
    // new environment arrives, because that handler goes through all labels present at that time.
    parts_->environment.Reset();
    // Without an engine no window can show anything: each goes, its failure told.
    auto give_up = [this](HRESULT result) {
        recovering_ = false;
        const std::string text = windows_error_text(static_cast<std::uint32_t>(result));
        // view_failed removes entries from windows_, so the loop runs over a copy of the labels. A
        // window that already went with its owner is not found there and is passed over.
        for (const std::string& label : window_labels()) view_failed(label, text);
    };
    if (!environment_factory_) return give_up(E_NOTIMPL);
    auto ready = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this, give_up](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(result) || environment == nullptr) {
                // A success code without an environment would produce a misleading text, so
                // E_POINTER takes its place.
                give_up(FAILED(result) ? result : E_POINTER);
                return S_OK;
            }
            // Has to be cleared before the loop, since recreate_view returns at once while it is
            // set.
            recovering_ = false;
            parts_->environment = environment;
            for (const std::string& label : window_labels()) recreate_view(label);
            return S_OK;
        });
    const HRESULT requested = environment_factory_(ready.Get());
    if (FAILED(requested)) give_up(requested);
}

void Win32Shell::forget(const std::string& label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // label may be the record's own member, as in WM_NCDESTROY, so the record is held in a local
    // until the event has been raised. Erasing first means the event handler finds the label free
    // and can create a window under it again.
    std::unique_ptr<Window> window = std::move(found->second);
    windows_.erase(found);
    window->close_view();
    if (window->announced && events_) events_->on_window_destroyed(label);
}

void Win32Shell::end_session() {
    if (!session_end_) return;
    // Each top-level window receives WM_ENDSESSION, so the callback is taken out before it runs
    // and later windows find none. A moved-from std::function has no guaranteed state, hence the
    // explicit null.
    auto ending = std::move(session_end_);
    session_end_ = nullptr;
    ending();
}

// The pointer is valid only until the window is destroyed, so do not keep it across a call that
// may destroy it.
Result<Win32Shell::Window*> Win32Shell::find(const std::string& label) const {
    auto found = windows_.find(label);
    if (found == windows_.end()) return no_window(label);
    return found->second.get();
}

bool Win32Shell::has_window(const std::string& label) const { return windows_.count(label) != 0; }

std::vector<std::string> Win32Shell::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

Result<NativeHandle> Win32Shell::native_handle(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    return handle_of(w.value()->hwnd);
}

Result<std::string> Win32Shell::title(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    // The extra unit is for the terminating null. The announced length may be larger than the real
    // one, so the text is cut to the count actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w.value()->hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(w.value()->hwnd, text.data(), static_cast<int>(text.size()))));
    return to_utf8(text);
}

Result<bool> Win32Shell::is_visible(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    return IsWindowVisible(w.value()->hwnd) != FALSE;
}

Result<double> Win32Shell::scale_factor(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    // 96 DPI is a scale of 1, so 144 gives 1.5.
    return GetDpiForWindow(w.value()->hwnd) / 96.0;
}

Result<WindowGeometry> Win32Shell::outer_geometry(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    RECT r{};
    if (!GetWindowRect(w.value()->hwnd, &r)) return system_failure("cannot read the frame of `" + label + "`");
    return WindowGeometry{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Result<WindowGeometry> Win32Shell::inner_geometry(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    RECT r = client_rect(w.value()->hwnd);
    POINT origin{0, 0};
    // The client rectangle has no position, so its corner 0,0 is converted to screen coordinates.
    // The size needs no conversion.
    ClientToScreen(w.value()->hwnd, &origin);
    return WindowGeometry{origin.x, origin.y, r.right - r.left, r.bottom - r.top};
}

Result<void> Win32Shell::set_position(const std::string& label, std::int32_t x, std::int32_t y) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    // SWP_NOSIZE makes the two zeros for the size meaningless. The position is that of the outer
    // frame, as in outer_geometry.
    if (!SetWindowPos(w.value()->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return system_failure("cannot move `" + label + "`");
    }
    return {};
}

Result<void> Win32Shell::set_size(const std::string& label, std::int32_t width, std::int32_t height) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    HWND hwnd = w.value()->hwnd;
    // Width and height mean the client area in physical pixels, unlike the logical sizes
    // create_window takes. An undecorated window has no frame to add, so 300 by 200 is also its
    // outer size.
    RECT outer{0, 0, width, height};
    if (w.value()->decorated) {
        // Styles and DPI are read from the live window, because set_focusable may have changed the
        // extended style and the window may have moved to a monitor with another scale.
        AdjustWindowRectExForDpi(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), GetDpiForWindow(hwnd));
    }
    if (!SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return system_failure("cannot resize `" + label + "`");
    }
    return {};
}

Result<void> Win32Shell::show(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    // a window that cannot take focus is never activated by being shown
    ShowWindow(w.value()->hwnd, w.value()->focusable ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (w.value()->controller) w.value()->controller->put_IsVisible(TRUE);
    return {};
}

Result<void> Win32Shell::hide(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    ShowWindow(w.value()->hwnd, SW_HIDE);
    if (w.value()->controller) w.value()->controller->put_IsVisible(FALSE);
    return {};
}

Result<void> Win32Shell::close(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    // window_procedure leaves WM_CLOSE to DefWindowProcW, which destroys the window. Since the
    // message is sent and not posted, the record behind w is already freed when this returns.
    SendMessageW(w.value()->hwnd, WM_CLOSE, 0, 0);
    return {};
}

Result<void> Win32Shell::destroy(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    // Works only on the thread that created the window, and takes the windows it owns along. On
    // success the record is gone before this returns.
    if (!DestroyWindow(w.value()->hwnd)) return system_failure("cannot destroy `" + label + "`");
    return {};
}

Result<void> Win32Shell::set_focusable(const std::string& label, bool focusable) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    HWND hwnd = w.value()->hwnd;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    const LONG_PTR wanted = focusable ? (style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE))
                                      : (style | static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
    // SetWindowLongPtrW returns the previous style, and 0 is a valid one. Clearing the error first
    // makes a nonzero code afterwards proof of a failure.
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted) == 0 && GetLastError() != 0) {
        return system_failure("cannot change whether `" + label + "` takes focus");
    }
    // Windows caches some style data, and SWP_FRAMECHANGED makes the new style take effect.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Updated only after the style change succeeded. show, focus and the activation messages go by
    // this field, not by the style.
    w.value()->focusable = focusable;
    return {};
}

Result<void> Win32Shell::focus(const std::string& label) {
    auto w = find(label);
    if (!w) return Error{w.error()};
    if (!w.value()->focusable) return fail("window `" + label + "` cannot take focus");
    // Windows may refuse this, for instance when another process holds the foreground.
    if (!SetForegroundWindow(w.value()->hwnd)) return fail("window `" + label + "` cannot come to the foreground");
    if (w.value()->controller) w.value()->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return {};
}

void Win32Shell::broadcast(const std::string& event, const std::string& payload_json) {
    // The event name is quoted here, but payload_json is inserted as it stands and must already be
    // valid JSON. The guard before the call makes a page without the bridge ignore the script.
    const std::wstring script = to_wide("window.__VELARIN__ && window.__VELARIN__.__dispatch(" + to_json_text(event) +
                                        ", " + payload_json + ");");
    for (const auto& [label, window] : windows_) {
        // A window whose view is still being made or has just been closed misses the event, as
        // nothing is queued for it.
        if (!window->view) continue;
        CoTaskText source;
        // Pages outside the application's own address do not receive events.
        if (FAILED(window->view->get_Source(source.out())) || !is_app_address(source.get())) continue;
        window->view->ExecuteScript(script.c_str(), nullptr);
    }
}

Result<void> Win32Shell::open_url(const std::string& url) {
    auto outcome = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number disguised as a handle, and only values above 32 mean success.
    if (outcome <= 32) return fail("cannot open " + url);
    return {};
}

void Win32Shell::request_exit(int code) {
    // PostQuitMessage ends the loop of the calling thread, so a call from elsewhere is posted over
    // and runs again there. exit_code_ is therefore written on the loop thread only, before run
    // reads it.
    if (!on_loop_thread()) {
        post_to_loop([this, code] { request_exit(code); });
        return;
    }
    exit_code_ = code;
    PostQuitMessage(0);
}

}  // namespace velarin
