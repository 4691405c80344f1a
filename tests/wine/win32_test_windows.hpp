#pragma once
// What the Win32 window tests share: handle conversions, a table window class and a message pump.
#include <windows.h>

#include <cstdint>

#include "native_windows.hpp"

namespace velarin::testing {

inline HWND hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }
inline NativeHandle handle_of(HWND window) {
    return static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(window));
}

// Registers, once per name, a plain grey window class for the stand-ins of the poker client's table windows.
inline bool register_table_class(const wchar_t* name) {
    WNDCLASSW table_class{};
    table_class.lpfnWndProc = DefWindowProcW;
    table_class.hInstance = GetModuleHandleW(nullptr);
    table_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    table_class.lpszClassName = name;
    return RegisterClassW(&table_class) != 0;
}

// Dispatches this thread's messages for about the given time.
inline void pump(int milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

}  // namespace velarin::testing
