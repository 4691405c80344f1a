/*
 * Lists the visible, titled top-level windows that are not minimised, and publishes a new list
 * when it differs from the last. Enumeration passes windows to a callback that filters them and
 * fills in title, executable name and client area. While following, window-event hooks set a
 * thread-local flag, which the message loop reads before it looks again, so hooks, flag and loop
 * must share one thread.
 */
#include "win32_window_finder.hpp"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "paths.hpp"

namespace velarin {

namespace {

constexpr UINT kTitleTimeoutMs = 200;  // a hung window does not hold up the others

std::string utf8_from_wide(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring title_of(HWND window) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTitleTimeoutMs, &length) ||
        length == 0) {
        return {};
    }
    // WM_GETTEXT counts the terminator in its buffer size: a title of 5 characters needs 6 here.
    std::wstring title(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, title.size(), reinterpret_cast<LPARAM>(title.data()),
                               SMTO_ABORTIFHUNG, kTitleTimeoutMs, &copied)) {
        return {};
    }
    // The title may change between the two messages, so the shorter length counts; this also cuts
    // off the terminator.
    title.resize(std::min<std::size_t>(copied, length));
    return title;
}

std::string executable_of(HWND window) {
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    // This limited right is enough to ask for the image path. A process that cannot be opened
    // leaves the name empty, and its window is still listed.
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return {};
    wchar_t path[MAX_PATH * 2];
    // Going in, the buffer's capacity in characters; coming out, the path's length without the
    // terminator. A path that does not fit leaves the name empty.
    DWORD size = MAX_PATH * 2;
    const bool known = ::QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    ::CloseHandle(process);
    if (!known) return {};
    return utf8_of(std::filesystem::path(std::wstring(path, size)).filename());
}

BOOL CALLBACK add_window(HWND window, LPARAM found) {
    if (!::IsWindowVisible(window) || ::IsIconic(window)) return TRUE;
    const std::wstring title = title_of(window);
    if (title.empty()) return TRUE;
    RECT client{};
    POINT origin{0, 0};
    if (!::GetClientRect(window, &client) || !::ClientToScreen(window, &origin)) return TRUE;
    FoundWindow entry;
    entry.handle = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window));
    entry.title = utf8_from_wide(title);
    entry.executable = executable_of(window);
    entry.left = origin.x;
    entry.top = origin.y;
    entry.width = client.right - client.left;
    entry.height = client.bottom - client.top;
    reinterpret_cast<std::vector<FoundWindow>*>(found)->push_back(std::move(entry));
    return TRUE;
}

// The hooks' callback runs on the thread that set them, inside its message loop: it only notes that a look is due.
thread_local bool windows_changed = false;

void CALLBACK on_window_event(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    // Carets, cursors and controls inside a window raise such events too; dropping them saves a
    // full enumeration.
    if (object != OBJID_WINDOW || child != CHILDID_SELF || !window) return;
    if (::GetAncestor(window, GA_ROOT) != window) return;
    windows_changed = true;
}

}  // namespace

std::vector<FoundWindow> list_win32_windows() {
    std::vector<FoundWindow> found;
    ::EnumWindows(add_window, reinterpret_cast<LPARAM>(&found));
    // EnumWindows follows the stacking order. Sorted by handle, a window merely brought to the
    // front leaves the list equal, and nothing is published.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.handle < b.handle; });
    return found;
}

void follow_win32_windows(const std::string&, const std::function<void(std::vector<FoundWindow>)>& publish,
                          StopSignal& stop) {
    ::SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The thread's message queue exists before anyone may post to it.
    MSG message{};
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    const DWORD thread = ::GetCurrentThreadId();
    stop.on_stop([thread] { ::PostThreadMessageW(thread, WM_QUIT, 0, 0); });

    constexpr DWORD kFlags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    // Created, destroyed, shown, hidden, moved or resized, retitled; minimised and restored.
    const HWINEVENTHOOK objects =
        ::SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_NAMECHANGE, nullptr, on_window_event, 0, 0, kFlags);
    const HWINEVENTHOOK states =
        ::SetWinEventHook(EVENT_SYSTEM_MOVESIZEEND, EVENT_SYSTEM_MINIMIZEEND, nullptr, on_window_event, 0, 0, kFlags);

    // The hooks are set before this first look, so a change made during it still leads to another.
    std::vector<FoundWindow> shown = list_win32_windows();
    publish(shown);
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
        // Every event already queued first: a burst of them costs one look.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // This leaves only the inner loop. WM_QUIT is already off the queue, so the test after
            // the loop must end the outer one.
            if (message.message == WM_QUIT) break;
            ::DispatchMessageW(&message);
        }
        if (message.message == WM_QUIT) break;
        if (!windows_changed) continue;
        windows_changed = false;
        std::vector<FoundWindow> now = list_win32_windows();
        if (now == shown) continue;
        shown = std::move(now);
        publish(shown);
    }
    // A hook can only be removed by the thread that set it, so this is not left to the stop
    // callback.
    if (objects) ::UnhookWinEvent(objects);
    if (states) ::UnhookWinEvent(states);
    publish({});
}

}  // namespace velarin
