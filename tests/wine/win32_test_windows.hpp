#pragma once
// What the Win32 window tests share: handle conversions and a message pump.
#include <windows.h>

#include <cstdint>

#include "native_windows.hpp"

namespace velarin::testing {

inline HWND hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }
inline NativeHandle handle_of(HWND window) {
    return static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(window));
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
